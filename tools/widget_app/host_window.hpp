#pragma once

#include "velmora/ui/platform_settings.hpp"
#include "velmora/ui/widget_hosting.hpp"
#include "velmora/ui/widget_launcher.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QWidget>

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {
class VelmoraClient;
}

namespace velmora::widget_app {

/// A host application's window as a developer would write it: some content of its own and the
/// widget's launcher in the bottom trailing corner. The launcher opens the widget as a window
/// modal to this one; the widget's close button closes it again.
///
/// It starts with whatever design it is given (the packaged one, so that it shows at once) and
/// takes the service's design when that arrives (`useExperience`).
class HostWindow final : public QWidget {
public:
    /// Whether the window shows text of its own besides the launcher.
    enum class PageText { shown, none };

    HostWindow(boost::asio::any_io_executor mainExecutor, std::shared_ptr<VelmoraClient> client,
               VelmoraWidgetExperience experience,
               std::shared_ptr<VelmoraPlatformSettings> settings = nullptr,
               PageText pageText = PageText::shown);
    ~HostWindow() override;

    VelmoraWidgetViewController& widget() const { return *widget_; }
    VelmoraWidgetLauncher& launcher() const { return *launcher_; }

    /// Shows the widget in `experience` from now on: at once while the widget is not on
    /// screen, else once it leaves, so that an open conversation is never redrawn under the
    /// visitor. Either way the design counts as settled.
    void useExperience(VelmoraWidgetExperience experience);
    /// The design it was built with stays (the service's could not be used).
    void keepExperience() { designSettled_ = true; }
    /// The service's design was applied or given up on.
    bool designSettled() const noexcept { return designSettled_; }

    /// The page's own text is on screen (it comes one frame after the launcher, unless the
    /// window was made without it).
    bool hasText() const noexcept { return title_ != nullptr; }

    /// Every controller this window made: the application waits for
    /// their work to wind down before it ends the client.
    const std::vector<std::weak_ptr<VelmoraWidgetController>>& controllers() const noexcept {
        return controllers_;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildWidget(VelmoraWidgetExperience experience);
    void addText();

    boost::asio::any_io_executor mainExecutor_;
    std::shared_ptr<VelmoraClient> client_;
    std::shared_ptr<VelmoraPlatformSettings> settings_;
    bool designSettled_ = false;
    bool textAdded_ = false;
    std::vector<std::weak_ptr<VelmoraWidgetController>> controllers_;

    // Declared in the order Qt would tear them down in: the widget first, then the content.
    std::unique_ptr<QVBoxLayout> column_;
    std::unique_ptr<QLabel> title_;
    std::unique_ptr<QLabel> body_;
    std::unique_ptr<QHBoxLayout> corner_;
    std::unique_ptr<VelmoraWidgetViewController> widget_;
    std::unique_ptr<VelmoraWidgetLauncher> launcher_;
};

class StoppableTransport;

/// Ends what the client still does for a closed window: its requests in flight are cancelled
/// and their completions run on the GUI thread, which lets `controllers` wind down (5 s at most).
void windDown(StoppableTransport& transport,
              const std::vector<std::weak_ptr<VelmoraWidgetController>>& controllers);

} // namespace velmora::widget_app
