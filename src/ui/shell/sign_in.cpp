// Starting a sign-in and the account job, and the device-code window's body.
#include "ui/shell/sign_in.hpp"

#include <imgui.h>

#include "auth/jobs.hpp"
#include "core/text.hpp"
#include "i18n/i18n.hpp"
#include "platform/opener.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

// The id is trimmed, and begin_busy_job enters the busy state. The returned link goes to the
// sign-in job, whose Done or Failed carries that job id and so ends this busy state through
// end_job.
void start_sign_in(App &app) {
  std::string client_id(text::trim_unicode_space(app.settings.msa_client_id));
  JobLink link = app.begin_busy_job(tr("status.login_popup"));
  start_job(std::move(link), [client_id = std::move(client_id)](const JobLink &job) { sign_in_job(job, client_id); });
}

void start_account_job(App &app) {
  // The client id and a copy of the account are captured by value, so later changes to App do not
  // reach the running refresh.
  if (!app.account) return;
  start_job(app.job_link(), [client_id = app.settings.msa_client_id, account = *app.account](const JobLink &job) {
    account_refresh_job(job, client_id, account);
  });
}

void device_code_window(const DeviceCode &code) {
  label(tr("login.instructions"));
  // The address came from outside: only a secure one is offered to the browser.
  if (is_https(code.verification_uri)) {
    label(code.verification_uri, 14.5f, current_style().hyperlink);
    hand_cursor_on_hover();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) (void)platform::open_url(code.verification_uri);
  } else {
    label(code.verification_uri);
  }
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushFont(mono_font(28));
  ImGui::PushStyleColor(ImGuiCol_Text, u32(current_style().strong_text));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(code.user_code.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::SameLine();
  // The copy button puts exactly the displayed user code on the clipboard.
  if (button(tr("login.copy"))) ImGui::SetClipboardText(code.user_code.c_str());
  label_weak(tr("login.waiting"));
}

} // namespace ke::ui
