// A stand-in for the sign-in window process: records the address it was given
// and prints the lines the test chose, then exits with the chosen code.
//
//   KE_FAKE_WINDOW_LINES   lines to print, separated by "\n"; "{prefix}", "{state}"
//                          and "{code}" (the fake's code for the attempt's challenge)
//                          are filled in
//   KE_FAKE_WINDOW_EXIT    exit code (default 0)
//   KE_FAKE_WINDOW_RECORD  file that receives the address and the prefix, one a line
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "auth/text.hpp"
#include "support/fake_auth.hpp"

namespace {

void replace_all(std::string &text, const std::string &from, const std::string &to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4 || std::string(argv[1]) != "--login-window") return 90;
  const std::string address = argv[2];
  const std::string prefix = argv[3];
  if (const char *record = std::getenv("KE_FAKE_WINDOW_RECORD"))
    std::ofstream(record) << address << "\n" << prefix << "\n";

  std::string lines = std::getenv("KE_FAKE_WINDOW_LINES") ? std::getenv("KE_FAKE_WINDOW_LINES") : "";
  replace_all(lines, "{prefix}", prefix);
  replace_all(lines, "{state}", ke::parse_query_param(address, "state").value_or(""));
  replace_all(lines, "{code}", ke::test::fake_code_for(ke::parse_query_param(address, "code_challenge").value_or("")));
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
  return std::getenv("KE_FAKE_WINDOW_EXIT") ? std::atoi(std::getenv("KE_FAKE_WINDOW_EXIT")) : 0;
}
