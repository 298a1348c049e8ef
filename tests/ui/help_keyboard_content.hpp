#pragma once

// Help content for walks with the keyboard: it offers an option again, and runs a host action.
#include "widget_service.hpp"

#include <boost/json.hpp>

namespace velmora::testing {

/// The service's English content with two more options on the workflow: "shipped" is offered
/// again on the answer it shows, and "call" runs the host's "open-orders" action.
inline tools::WidgetService::Options helpKeyboardContent() {
    namespace json = boost::json;
    tools::WidgetService::Options options;
    auto body = json::parse(options.contentBodies.at("en")).as_object();
    body["messages"].as_object()["workflow.track.call"] = "Open my orders";
    for (auto& workflow : body["behavior"].as_object()["workflows"].as_array())
        for (auto& step : workflow.as_object()["steps"].as_array()) {
            auto& object = step.as_object();
            if (object["id"] == "start")
                object["options"].as_array().push_back(
                    json::object{{"id", "call"},
                                 {"labelKey", "workflow.track.call"},
                                 {"action", "host-action"},
                                 {"hostActionId", "open-orders"}});
            if (object["id"] == "shipped-answer")
                object["options"] = json::array{json::object{{"id", "shipped"},
                                                             {"labelKey", "workflow.track.shipped"},
                                                             {"action", "show-answer"},
                                                             {"nextStepId", "shipped-answer"}}};
        }
    options.contentBodies["en"] = json::serialize(body);
    return options;
}

} // namespace velmora::testing
