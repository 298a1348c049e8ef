// A Qt host as such hosts are written: Qt's keywords (signals, slots, emit) on, Qt included
// before the widget, and an Asio name that Asio's deprecation switch removes. The installed
// headers compile in it as they are, and the widget's values reach a slot through a signal.
#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <velmora/ui/qt_main_executor.hpp>
#include <velmora/ui/widget_controller.hpp>
#include <velmora/ui/widget_hosting.hpp>
#include <velmora/ui/widget_launcher.hpp>
#include <velmora/ui/widget_view.hpp>
#include <velmora/velmora.hpp>

#include <boost/asio/io_service.hpp>
#include <boost/asio/post.hpp>

#include <iostream>
#include <string_view>

class Relay : public QObject {
    Q_OBJECT

public:
    void relay(std::string_view text) {
        emit relayed(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

signals:
    void relayed(const QString& text);

public slots:
    void print(const QString& text) { std::cout << text.toStdString() << '\n'; }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Relay relay;
    QObject::connect(&relay, &Relay::relayed, &relay, &Relay::print);
    boost::asio::io_service io;
    boost::asio::post(io, [&relay] {
        relay.relay(velmora::rawValue(velmora::VelmoraWidgetViewMode::messages));
        relay.relay(velmora::rawValue(velmora::VelmoraErrorCode::invalidConfig));
    });
    io.run();
    return 0;
}

#include "qt_keywords_host.moc"
