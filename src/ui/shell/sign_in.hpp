#pragma once
// The interface side of signing in: starting the sign-in and the account job, and
// the body of the window that shows a device code.

#include <string>

#include "auth/records.hpp"
#include "ui/shell/app.hpp"

namespace ke::ui {

// Starts an interactive sign-in with the busy state ("status.login_popup").
void start_sign_in(App &app);

// Starts the silent account refresh for the stored account; nothing without one.
void start_account_job(App &app);

// The sign-in code window's body: instructions, the verification address as a
// link, the code with a copy button, and the waiting line.
void device_code_window(const DeviceCode &code);

} // namespace ke::ui
