// The network's floor of the start benchmark: a bare Qt Widgets window of the widget
// application's size that makes one request through libcurl to the service at the origin it is
// given (the widget's configuration, as the widget asks for it) and shows itself once the answer
// is in. It writes one line to its standard output once its first frame is painted and quits.
#include "first_paint_report.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include <curl/curl.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

/// The widget's configuration from `origin`; true when the service answered 200.
bool fetchConfiguration(const std::string& origin) {
    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    const std::string url = origin + "/api/widget/v1/config?integration=local-demo";
    curl_slist* headers = curl_slist_append(nullptr, "X-Velmora-Client: native-v1");
    headers = curl_slist_append(headers, "Authorization: Bearer demo-token");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
    long status = 0;
    const bool answered = curl_easy_perform(easy) == CURLE_OK &&
                          curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
                          status == 200;
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return answered;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return EXIT_FAILURE;
    const std::string origin = argv[1];
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Velmora widget");
    window.resize(420, 760);
    velmora::bench::FirstPaintReport report(window);
    // Off the GUI thread, as a host would make it; the window shows once the answer is in.
    std::thread request([&window, origin] {
        const bool answered = fetchConfiguration(origin);
        QMetaObject::invokeMethod(&window, [&window, answered] {
            if (answered)
                window.show();
            else
                QCoreApplication::exit(EXIT_FAILURE);
        });
    });
    const int status = QApplication::exec();
    request.join();
    return status;
}
