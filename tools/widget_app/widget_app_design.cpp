/*
 * Starts loading the service's design in the background and applies the outcome to the host window
 * on the main executor. A successful load replaces the window's experience. A failure or a design
 * error leaves the packaged design in place, and a design error also produces one warning line.
 */
#include "widget_app_design.hpp"

#include "error_log.hpp"
#include "host_window.hpp"
#include "velmora/client.hpp"
#include "velmora/ui/widget_experience_loading.hpp"

#include <QPointer>

#include <boost/asio/bind_executor.hpp>

#include <exception>

namespace velmora::widget_app {

void loadServiceDesign(VelmoraClient& client, const std::string& locale,
                       boost::asio::any_io_executor mainExecutor, HostWindow& host,
                       std::function<void(const std::string& line)> warn) {
    loadWidgetExperience(client, locale,
                         boost::asio::bind_executor(
                             std::move(mainExecutor),
                             [window = QPointer<HostWindow>(&host), warn = std::move(warn)](
                                 std::exception_ptr failure, VelmoraWidgetExperienceLoad load) {
                                 // The QPointer becomes null once the window is destroyed, so a
                                 // load that finishes after the window closed touches nothing.
                                 if (!window)
                                     return;
                                 if (failure) {
                                     // Cancelled at quit; a locale without texts never gets this
                                     // far.
                                     window->keepExperience();
                                     return;
                                 }
                                 // A load can complete while its design fails to read; in that
                                 // case load.experience is not used at all.
                                 if (load.designError) {
                                     if (warn)
                                         warn("warning: the service's design is not used (" +
                                              errorText(*load.designError) +
                                              "); showing the default design");
                                     window->keepExperience();
                                     return;
                                 }
                                 window->useExperience(std::move(load.experience));
                             }));
}

} // namespace velmora::widget_app
