// Holds back every way of quitting while an export runs or has left files unfinished, and has the
// page ask the user instead. The user's yes comes back as quit_app.
#pragma once

#include <string_view>

#include "shell/app_state.h"
#include "shell/host.h"

namespace orvi::shell {

// For a close request and for an exit request. Emits "quit://requested" when it holds back.
Verdict judge_quit_request(AppState& state, Host& host);

// Only the item "orvi-quit" means anything.
void on_menu_event(AppState& state, Host& host, std::string_view id);

// Confirms, cancels the running rounds and exits with code 0.
void quit_app(AppState& state, Host& host);

}  // namespace orvi::shell
