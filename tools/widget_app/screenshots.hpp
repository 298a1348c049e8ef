#pragma once

#include "host_window.hpp"

#include <filesystem>
#include <ostream>

namespace velmora::tools {
class WidgetService;
}

namespace velmora::widget_app {

/// Opens the widget from the launcher and renders, to PNG files in `directory`: the host window
/// with its launcher ("launcher.png"), the home screen ("home.png"), the conversation after one
/// exchange with the assistant ("conversation.png"), help ("help.png") and a failed send
/// ("error.png", only with the in-process `service`, which is told to fail it), then closes the
/// widget with its own close button. The launcher is drawn once the service's design was
/// applied or given up on. When the widget shows an error instead of its home screen (the
/// service is unreachable or refuses) or the home screen never comes, "home.png" holds what it
/// shows and nothing more is drawn. Answers the process's exit status (failure in those
/// cases); a step that never completes is reported to `err`.
int takeScreenshots(HostWindow& host, tools::WidgetService* service,
                    const std::filesystem::path& directory, std::ostream& out, std::ostream& err);

} // namespace velmora::widget_app
