/*
 * Signs in by running this program again as a separate sign-in window, reading its output for the
 * redirect address, and exchanging the code from that address for tokens. run_window starts the
 * window and collects a redirect line or a cancel line plus the exit status. login_with_browser
 * then checks the redirect, posts the token form and passes the Microsoft tokens to the Xbox and
 * Minecraft sign-in.
 */
#include "auth/browser_login.hpp"

#include <cstdio>
#include <optional>

#include "auth/records.hpp"
#include "auth/text.hpp"
#include "core/text.hpp"
#include "auth/token_request.hpp"
#include "auth/xbox.hpp"
#include "platform/process.hpp"

namespace ke {

namespace {

constexpr std::string_view kRedirectLine = "KE_REDIRECT ";
constexpr std::string_view kCancelLine = "KE_CANCELLED";

std::unexpected<LoginError> popup_unavailable(std::string detail) {
  return std::unexpected(LoginError{LoginError::PopupUnavailable{std::move(detail)}});
}
std::unexpected<LoginError> login_failed(Error error) {
  return std::unexpected(LoginError{LoginError::Failed{std::move(error)}});
}
std::unexpected<LoginError> login_failed(std::string text) { return login_failed(Error::msg(std::move(text))); }

struct WindowOutcome {
  std::optional<std::string> redirect;
  bool cancel_line = false;
  platform::ExitStatus exit;
};

std::string describe_exit(const platform::ExitStatus &exit) {
  if (exit.signal) return "signal: " + std::to_string(*exit.signal);
  return "exit code: " + std::to_string(exit.code);
}

std::expected<WindowOutcome, LoginError> run_window(const std::filesystem::path &program, const std::string &address,
                                                    const std::string &redirect_prefix) {
  if (program.empty()) return popup_unavailable("cannot find the launcher's own executable");
  platform::ProcessSpec spec;
  spec.program = program;
  spec.args = {"--login-window", address, redirect_prefix};
  // Only the output is read; the window's own complaints stay on our standard error.
  spec.capture_stderr = false;
  auto process = platform::Process::start(spec);
  if (!process) return popup_unavailable(process.error().to_string());

  WindowOutcome outcome;
  bool stopped = false;
  // Lines are read up to 8192 bytes each, and a later redirect line replaces an earlier one, so
  // the last one wins.
  platform::read_lines((*process)->take_stdout(), 8192, [&](std::string line) {
    // A line that is not UTF-8 ends the reading as if the output had ended.
    if (stopped || !text::is_valid_utf8(line)) {
      stopped = true;
      return;
    }
    // Both markers are 12 characters long, so a shorter line cannot match either and is skipped.
    if (line.size() < kRedirectLine.size()) return;
    if (line.starts_with(kRedirectLine))
      outcome.redirect = line.substr(kRedirectLine.size());
    else if (line.starts_with(kCancelLine))
      outcome.cancel_line = true;
  });
  auto exit = (*process)->wait();
  if (!exit) return popup_unavailable("cannot wait for the sign-in window");
  outcome.exit = *exit;
  return outcome;
}

// The redirect's checks, in order: an error from Microsoft, the state, the code.
Result<std::string> code_from_redirect(const std::string &redirect, const std::string &state) {
  // An error parameter wins even when a code is also present, and its description is appended when
  // given.
  if (auto error = parse_query_param(redirect, "error"))
    return fail("Microsoft: " + *error + " " + parse_query_param(redirect, "error_description").value_or(""));
  auto returned_state = parse_query_param(redirect, "state");
  if (!returned_state || *returned_state != state) return fail("login state mismatch");
  auto code = parse_query_param(redirect, "code");
  if (!code) return fail("no code in redirect");
  return *code;
}

} // namespace

std::string authorize_address(const SignInClient &client, const LoginAttempt &attempt) {
  // A live client gets no code_challenge and its client_id is not percent-encoded; every other
  // client uses PKCE with S256.
  if (client.live()) {
    return client.authorize_endpoint + "?client_id=" + client.client_id +
           "&response_type=code&redirect_uri=" + text::percent_encode(client.redirect_uri) +
           "&scope=" + text::percent_encode(client.scope) + "&state=" + attempt.state + "&prompt=select_account";
  }
  return client.authorize_endpoint + "?client_id=" + text::percent_encode(client.client_id) +
         "&response_type=code&redirect_uri=" + text::percent_encode(client.redirect_uri) +
         "&scope=" + text::percent_encode(client.scope) + "&code_challenge=" + attempt.challenge +
         "&code_challenge_method=S256&state=" + attempt.state + "&prompt=select_account";
}

std::expected<Account, LoginError> login_with_browser(const std::string &client_id,
                                                      const std::filesystem::path &window_program) {
  SignInClient client = choose_sign_in_client(client_id);
  auto attempt = make_login_attempt();
  if (!attempt) return login_failed(std::move(attempt.error()));

  std::filesystem::path program = window_program.empty() ? platform::current_executable() : window_program;
  auto window = run_window(program, authorize_address(client, *attempt), client.redirect_uri);
  if (!window) return std::unexpected(std::move(window.error()));
  if (!window->redirect) {
    // With no redirect, exit code 1 without a signal or a cancel line counts as the user
    // cancelling; any other ending, such as a crash by signal, means the popup could not be used.
    if ((!window->exit.signal && window->exit.code == 1) || window->cancel_line)
      return std::unexpected(LoginError{LoginError::Cancelled{}});
    return popup_unavailable("popup exited with " + describe_exit(window->exit));
  }

  auto code = code_from_redirect(*window->redirect, attempt->state);
  if (!code) return login_failed(std::move(code.error()));

  FormFields form = {{"client_id", client.client_id},
                     {"grant_type", "authorization_code"},
                     {"code", *code},
                     {"redirect_uri", client.redirect_uri}};
  // The verifier is sent only for the clients that got a challenge in authorize_address.
  if (!client.live()) form.emplace_back("code_verifier", attempt->verifier);
  form.emplace_back("scope", client.scope);
  auto reply = post_form(client.token_endpoint, form);
  if (!reply) return login_failed(std::move(reply.error()));
  if (!reply->ok()) return login_failed("token exchange failed: " + reply->body);
  auto token = parse_ms_token(reply->body);
  if (!token) return login_failed(std::move(token.error()));

  // The live flag is passed on, so the next sign-in step can tell which client issued the token.
  auto account = xbox_minecraft_login(token->access_token, token->refresh_token, client.live());
  if (!account) return login_failed(std::move(account.error()));
  return std::move(*account);
}

} // namespace ke
