// The commands that the shell answers itself. Every other folder adds its own in its commands.cpp.
#pragma once

#include "shell/app_state.h"
#include "shell/codec_probe.h"
#include "shell/dispatcher.h"
#include "shell/host.h"

namespace orvi::shell {

void add_commands(Dispatcher& dispatcher, AppState& state, Host& host, CodecProbe codec_probe);

}  // namespace orvi::shell
