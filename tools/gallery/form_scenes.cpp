/*
 * Registers the gallery's scenes of conversation forms and commerce results, each shown inside a
 * single message row. Fixed JSON strings describe the forms and results, and withForm and
 * withCommerce decode them into a message. row then builds the message row for a locale, palette
 * and text scale, with a GalleryForms service whose busy flag never changes, and stacks it on the
 * palette's surface colour. addFormScenes only pushes named Scene entries with a width and a build
 * lambda. Nothing is built until a scene's build is called, so every lambda captures what it needs
 * by value or uses a static string.
 */
#include "gallery.hpp"

#include "fixtures.hpp"
#include "platform/color.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "views/forms/conversation_form_view.hpp"
#include "views/forms/form_submission.hpp"
#include "views/transcript/message_row.hpp"

#include <tuple>

// Conversation forms, the date field and commerce results as they sit in message rows.

namespace velmora::gallery {

using namespace detail;

namespace {

// Sends nothing; `busy` stands for an action the controller runs.
class GalleryForms final : public ConversationFormService {
public:
    // busy fixes, for the service's whole life, whether an action counts as running, so a row can
    // be shown sending without any real action.
    explicit GalleryForms(bool busy) : busy_(busy) {}
    bool isActionInFlight() const override { return busy_; }
    // Returns an empty observation and drops the callback, so the in-flight state seen by the row
    // never changes after construction.
    VelmoraObservation observeActionInFlight(std::function<void()>) override { return {}; }
    // Submissions are discarded, so a scene can call submit without anything being sent.
    void submitForm(const VelmoraConversationForm&, JSONValue::Object) override {}

private:
    bool busy_;
};

// Template of a six-field form. Each %KEY% marker is replaced by contactForm, either with nothing
// or with a value member that brings its own leading comma. An empty replacement therefore leaves
// the field without any value member and the JSON still valid.
const char* kContactForm = R"({"requestId":"fr_1","name":"Delivery details",
  "submitLabel":"Send details","status":"%STATUS%","fields":[
  {"id":"name","name":"Full name","type":"text","required":true%NAME%},
  {"id":"email","name":"Email","type":"email","required":true%EMAIL%},
  {"id":"parcels","name":"Parcels","type":"number","required":false%PARCELS%},
  {"id":"slot","name":"Delivery slot","type":"select","required":true,
   "options":["Morning","Afternoon","Evening"]%SLOT%},
  {"id":"extras","name":"Extras","type":"multi_select","required":false,
   "options":["Gift wrap","Leave at door","Call ahead"]%EXTRAS%},
  {"id":"signature","name":"Signature on delivery","type":"boolean","required":false%SIGN%}]})";

// status goes straight into the status member, and filled gives every field a value. badNumber
// puts a text value into the number field whether or not filled is set; for example, badNumber
// true with filled false gives only the parcels field a value.
std::string contactForm(const std::string& status, bool filled, bool badNumber) {
    std::string json = kContactForm;
    // Replaces the first occurrence of key. A key missing from the template would make find return
    // npos and replace throw std::out_of_range, so every key passed here must stay in
    // kContactForm.
    const auto put = [&](const std::string& key, const std::string& value) {
        json.replace(json.find(key), key.size(), value);
    };
    put("%STATUS%", status);
    put("%NAME%", filled ? R"(,"value":"Ada Lovelace")" : "");
    put("%EMAIL%", filled ? R"(,"value":"ada@example.com")" : "");
    put("%PARCELS%", badNumber ? R"(,"value":"two")" : filled ? R"(,"value":2)" : "");
    put("%SLOT%", filled ? R"(,"value":"Afternoon")" : "");
    put("%EXTRAS%", filled ? R"(,"value":["Leave at door"])" : "");
    put("%SIGN%", filled ? R"(,"value":true)" : "");
    return json;
}

// A pending one-field date form with an empty title. The September and early-year forms below are
// made from it by replacing its ten-character date value.
const char* kDateForm = R"({"requestId":"fr_2","name":"","submitLabel":"Book",
  "status":"pending","fields":[{"id":"day","name":"Day","type":"date","required":true,
  "value":"2024-02-10"}]})";

// A title and a button label of two lines each, as the service wrote them.
const char* kTwoLineForm = R"({"requestId":"fr_4","name":"Delivery address\nStep 2 of 3",
  "submitLabel":"Save address\nand continue","status":"pending","fields":[
  {"id":"street","name":"Street","type":"text","required":true,"value":"Harbour Road 4"}]})";

// Enough options for the search field; two of them chosen.
const char* kManyOptionsForm = R"({"requestId":"fr_3","name":"Interests","submitLabel":"Send",
  "status":"pending","fields":[{"id":"topics","name":"Topics","type":"multi_select",
  "required":false,"value":["Returns","Gift cards"],"options":["Orders","Returns","Delivery",
  "Payments","Gift cards","Sizes","Care and repair","Stores","Accounts","Newsletter",
  "Something else that takes more than one line to say in a narrow panel"]}]})";

// Names and options as people write them: long, and broken over lines; a choice longer than
// its picker.
const char* kLongTextsForm = R"json({"requestId":"fr_5","name":"Delivery details",
  "submitLabel":"Send details","status":"pending","fields":[
  {"id":"call","name":"Call me before the courier arrives at the door\n(weekdays only)",
   "type":"boolean","required":false},
  {"id":"slot","name":"Delivery slot\nfor the first parcel","type":"select","required":true,
   "value":"Afternoon (12:00-17:00, weekdays only)",
   "options":["Morning","Afternoon (12:00-17:00, weekdays only)"]},
  {"id":"extras","name":"Extras","type":"multi_select","required":false,
   "value":["Please call my mobile phone number before the courier arrives"],
   "options":["Please call my mobile phone number before the courier arrives",
   "Leave the parcel with a neighbour\nor at the back door","Gift wrap"]}]})json";

// Switches on and off, their names long and broken over lines, beside a picker and a text field.
const char* kSwitchForm = R"json({"requestId":"fr_6","name":"Before we deliver",
  "submitLabel":"Save","status":"pending","fields":[
  {"id":"call","name":"Call me before the courier arrives at the door\n(weekdays only, not on public holidays)",
   "type":"boolean","required":false,"value":true},
  {"id":"neighbour","name":"Leave the parcel with a neighbour","type":"boolean","required":false,
   "value":false},
  {"id":"sign","name":"Signature","type":"boolean","required":false},
  {"id":"slot","name":"Delivery slot","type":"select","required":true,"value":"Morning",
   "options":["Morning","Afternoon\n(12:00-17:00)"]},
  {"id":"note","name":"Note for the courier","type":"text","required":false,
   "value":"Ring twice"}]})json";

// Store choices where the second store has only a reference and the third has a long display name.
const char* kStores = R"({"kind":"order_store_selection","stores":[
  {"reference":"s1","displayName":"Harbour Shop"},{"reference":"s2"},
  {"reference":"s3","displayName":"Harbour Shop Outlet — Nordic warehouse and returns"}]})";
// Two orders; the second has no total and gives its financial status in upper case.
const char* kOrders = R"({"kind":"order_collection","collection":{
  "source":{"storeDisplayName":"Harbour Shop"},"orders":[
  {"reference":"o1","displayNumber":"#1001","createdAt":"2024-03-05T10:15:00Z",
   "total":{"amount":"12.50","currencyCode":"EUR"},"financialStatus":"paid",
   "fulfillmentStatus":"fulfilled"},
  {"reference":"o2","displayNumber":"#1002","createdAt":"2024-03-09T08:00:00Z",
   "financialStatus":"PAID","fulfillmentStatus":"in_progress"}]}})";
// A cancelled, partially refunded order with two line items, the second without a variant or a
// price, and two tracking entries, the second of them empty.
const char* kDetail = R"({"kind":"order_detail","detail":{
  "source":{"storeDisplayName":"Harbour Shop"},
  "order":{"reference":"o1","displayNumber":"#1001","createdAt":"2024-03-05T10:15:00Z",
   "cancelledAt":"2024-03-06T09:00:00Z","total":{"amount":"112.50","currencyCode":"EUR"},
   "financialStatus":"partially_refunded","fulfillmentStatus":"partial"},
  "lineItemsAvailability":"available","lineItems":[
   {"reference":"l1","title":"Linen shirt with a rather long product title that wraps","variantTitle":"M / Sand",
    "quantity":2,"totalPrice":{"amount":"90.00","currencyCode":"EUR"}},
   {"reference":"l2","title":"Gift card","quantity":1}],
  "trackingAvailability":"available","tracking":[
   {"carrier":"Nordpost","trackingNumber":"NP123456789"},{}]}})";
// Orders not shipped yet: the longest status line, which wraps in a narrow bubble.
const char* kUnshippedOrders = R"({"kind":"order_collection","collection":{"orders":[
  {"reference":"o1","displayNumber":"#1001","createdAt":"2024-03-05T10:15:00Z",
   "total":{"amount":"12.50","currencyCode":"EUR"},"financialStatus":"pending",
   "fulfillmentStatus":"unfulfilled"},
  {"reference":"o2","displayNumber":"#1002","createdAt":"2024-03-09T08:00:00Z",
   "total":{"amount":"4.00","currencyCode":"EUR"},"financialStatus":"partially_refunded",
   "fulfillmentStatus":"unfulfilled"}]}})";
// An order detail holding only a reference, a number and a creation time without a clock part: no
// source, statuses, items or tracking.
const char* kEmptyDetail = R"({"kind":"order_detail","detail":{
  "order":{"reference":"o9","displayNumber":"#1009","createdAt":"2024-03-05"}}})";

// locale picks the fixture experience and is passed on to the row, and dark picks both the colour
// scheme and the surface palette. withForms false passes no form service, busy goes to
// GalleryForms, after runs on the row, and textScale goes into the platform settings.
std::unique_ptr<QWidget> row(VelmoraMessage message, const std::string& locale, bool dark,
                             bool withForms = true, bool busy = false,
                             const std::function<void(QWidget&)>& after = {},
                             double textScale = 1) {
    const auto experience = fixtures::experience(locale);
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>(VelmoraPlatformSettingsValues{
        .colorScheme = dark ? VelmoraColorScheme::dark : VelmoraColorScheme::light,
        .textScale = textScale});
    // The row gets nullptr for two of its dependencies and false for one flag in every scene. Only
    // the message, locale, settings and form service vary between scenes.
    auto* view = makeQtChild<MessageRowView>(
        std::move(message), experience.appearance, experience.copy, nullptr, locale, false,
        settings, nullptr, withForms ? std::make_shared<GalleryForms>(busy) : nullptr);
    // Runs after the row is built but before it is stacked, so a change such as a submission
    // attempt is in place when the scene is laid out.
    if (after)
        after(*view);
    // The surface colour is stored as hex and converted through colorFromHex and toQColor; the
    // stack puts 10 points between its children.
    const auto& palette = dark ? experience.appearance.dark : experience.appearance.light;
    return stack({view}, toQColor(colorFromHex(palette.surface)), 10);
}

// The message is an inbound AI message with id f1 and the given text, and the decoded form becomes
// its conversationForm.
VelmoraMessage withForm(const std::string& json, const std::string& text) {
    auto message = fixtures::message("f1", "inbound", "ai", text);
    message.conversationForm = decodeJSON<JSONValue>(json);
    return message;
}

// As withForm, but with id c1 and the decoded JSON set as commerceResult.
VelmoraMessage withCommerce(const char* json, const std::string& text) {
    auto message = fixtures::message("c1", "inbound", "ai", text);
    message.commerceResult = decodeJSON<JSONValue>(json);
    return message;
}

} // namespace

// Appends every form and commerce scene in a fixed order. Each scene is 380 wide unless given 240,
// 300 or 440, and each lambda copies the strings it uses, such as `ask`, which end with this call.
void addFormScenes(std::vector<Scene>& scenes) {
    const std::string ask = "Please tell us where to deliver.";
    // Empty and filled forms in both palettes, named for example form-filled-dark-en.
    for (const bool dark : {false, true}) {
        const std::string palette = dark ? "dark" : "light";
        scenes.push_back(
            {"form-empty-" + palette + "-en", 380,
             [=] { return row(withForm(contactForm("pending", false, false), ask), "en", dark); }});
        scenes.push_back(
            {"form-filled-" + palette + "-en", 380,
             [=] { return row(withForm(contactForm("pending", true, false), ask), "en", dark); }});
    }
    // Filled, but with a text value in the number field. `after` calls submit on the row's
    // conversation form view, so the picture shows the form after a submission attempt with that
    // value.
    scenes.push_back({"form-refused-light-en", 380, [=] {
                          return row(withForm(contactForm("pending", true, true), ask), "en", false,
                                     true, false, [](QWidget& view) {
                                         view.findChild<VelmoraConversationFormView*>()->submit();
                                     });
                      }});
    // busy is true, so GalleryForms reports an action in flight for the whole scene.
    scenes.push_back({"form-sending-light-en", 380, [=] {
                          return row(withForm(contactForm("pending", true, false), ask), "en",
                                     false, true, true);
                      }});
    scenes.push_back(
        {"form-submitted-light-en", 380,
         [=] { return row(withForm(contactForm("submitted", true, false), ask), "en", false); }});
    // The expired status, shown in the uk locale.
    scenes.push_back(
        {"form-expired-light-uk", 380,
         [=] { return row(withForm(contactForm("expired", true, false), ask), "uk", false); }});
    // withForms is false: the form JSON is on the message, but the row gets no form service.
    scenes.push_back({"form-chat-only-light-en", 380, [=] {
                          return row(withForm(contactForm("pending", false, false), ask), "en",
                                     false, false);
                      }});
    // One date-field scene per fixture locale, with the locale copied into each lambda.
    for (const auto& locale : fixtures::locales)
        scenes.push_back(
            {"form-date-field-light-" + locale, 380,
             [=] { return row(withForm(kDateForm, "Which day suits you?"), locale, false); }});
    scenes.push_back(
        {"form-two-line-title-light-en", 380,
         [=] { return row(withForm(kTwoLineForm, "Where should the parcel go?"), "en", false); }});
    scenes.push_back({"form-date-field-dark-en", 380, [=] {
                          return row(withForm(kDateForm, "Which day suits you?"), "en", true);
                      }});

    // Switches on and off, in a wide and a narrow bubble, both palettes and right to left.
    const std::string before = "Anything we should know before we come?";
    // Four scenes named by width and then palette, for example form-switches-240-dark-en.
    for (const bool dark : {false, true})
        for (const int width : {380, 240})
            scenes.push_back(
                {"form-switches-" + std::to_string(width) + (dark ? "-dark" : "-light") + "-en",
                 width, [=] { return row(withForm(kSwitchForm, before), "en", dark); }});
    // rightToLeft wraps the finished stack rather than the row alone.
    scenes.push_back({"form-switches-240-rtl-light-en", 240, [=] {
                          return rightToLeft(row(withForm(kSwitchForm, before), "en", false));
                      }});
    // Passes the defaults explicitly up to textScale, so 1.3 is the only change from the light 240
    // scene.
    scenes.push_back(
        {"form-switches-240-scale-1.3-light-en", 240,
         [=] { return row(withForm(kSwitchForm, before), "en", false, true, false, {}, 1.3); }});

    const std::string pick = "What would you like to hear about?";
    // The many-options form in both palettes, then right to left in light.
    for (const bool dark : {false, true})
        scenes.push_back({std::string("form-multi-select-") + (dark ? "dark" : "light") + "-en",
                          380, [=] { return row(withForm(kManyOptionsForm, pick), "en", dark); }});
    scenes.push_back({"form-multi-select-rtl-light-en", 380, [=] {
                          return rightToLeft(row(withForm(kManyOptionsForm, pick), "en", false));
                      }});

    const std::string deliver = "How should we deliver?";
    // Widths 240 and 440 in both palettes, named for example form-long-texts-440-dark-en.
    for (const int width : {240, 440})
        for (const bool dark : {false, true})
            scenes.push_back(
                {"form-long-texts-" + std::to_string(width) + (dark ? "-dark" : "-light") + "-en",
                 width, [=] { return row(withForm(kLongTextsForm, deliver), "en", dark); }});
    scenes.push_back({"form-long-texts-240-rtl-light-en", 240, [=] {
                          return rightToLeft(row(withForm(kLongTextsForm, deliver), "en", false));
                      }});
    scenes.push_back(
        {"form-long-texts-240-scale-1.3-dark-en", 240,
         [=] { return row(withForm(kLongTextsForm, deliver), "en", true, true, false, {}, 1.3); }});

    // Each pair gives the name part and the JSON of one result. Every result is shown in both
    // palettes, for example commerce-detail-empty-dark-en.
    const std::pair<const char*, const char*> commerce[] = {{"stores", kStores},
                                                            {"orders", kOrders},
                                                            {"detail", kDetail},
                                                            {"detail-empty", kEmptyDetail}};
    for (const auto& [name, json] : commerce) {
        for (const bool dark : {false, true}) {
            const std::string palette = dark ? "dark" : "light";
            scenes.push_back(
                {std::string("commerce-") + name + "-" + palette + "-en", 380,
                 [=] { return row(withCommerce(json, "Here is what I found."), "en", dark); }});
        }
    }
    // The same order detail in the de locale, with German message text.
    scenes.push_back({"commerce-detail-light-de", 380, [=] {
                          return row(withCommerce(kDetail, "Das habe ich gefunden."), "de", false);
                      }});
    // A narrow bubble at a large text size: the month title and the status lines wrap whole.
    for (const char* locale : {"en", "es", "uk"})
        scenes.push_back(
            {std::string("form-date-field-narrow-scale-1.3-light-") + locale, 240, [=] {
                 // locale is a const char* to a string literal, so the copy captured here stays
                 // valid when the scene is built later.
                 return row(withForm(kDateForm, "Which day suits you?"), locale, false, true, false,
                            {}, 1.3);
             }});
    scenes.push_back({"form-date-field-narrow-scale-1.3-dark-de-rtl", 240, [=] {
                          return rightToLeft(row(withForm(kDateForm, "Which day suits you?"), "de",
                                                 true, true, false, {}, 1.3));
                      }});
    // September, the longest month name, in the narrowest bubble: whole in every language, at
    // both text sizes.
    static const std::string kSeptemberForm =
        std::string(kDateForm).replace(std::string(kDateForm).find("2024-02-10"), 10, "2024-09-10");
    // kSeptemberForm is static, so the lambdas use it without capturing it, and it is built once,
    // on the first call. Its replacement finds the date in one copy of kDateForm and applies that
    // offset to another copy with the same text. The name gains scale-1.3- only when scale is
    // above 1, for example form-date-field-september-240-scale-1.3-light-de.
    for (const char* locale : {"en", "de", "es", "uk"})
        for (const double scale : {1.0, 1.3})
            scenes.push_back({std::string("form-date-field-september-240-") +
                                  (scale > 1 ? "scale-1.3-" : "") + "light-" + locale,
                              240, [=] {
                                  return row(withForm(kSeptemberForm, "Which day suits you?"),
                                             locale, false, true, false, {}, scale);
                              }});
    // The September form at a large text size, dark, in es, right to left.
    scenes.push_back({"form-date-field-september-240-scale-1.3-dark-es-rtl", 240, [=] {
                          return rightToLeft(row(withForm(kSeptemberForm, "Which day suits you?"),
                                                 "es", true, true, false, {}, 1.3));
                      }});
    // Unshipped orders at widths 300 and 440 in both palettes, named for example
    // commerce-unshipped-300-dark-en.
    for (const int width : {300, 440})
        for (const bool dark : {false, true})
            scenes.push_back({"commerce-unshipped-" + std::to_string(width) +
                                  (dark ? "-dark" : "-light") + "-en",
                              width, [=] {
                                  return row(
                                      withCommerce(kUnshippedOrders, "Here is what I found."), "en",
                                      dark);
                              }});
    // The same orders at 300, scaled by 1.3 and right to left.
    scenes.push_back({"commerce-unshipped-300-scale-1.3-light-en-rtl", 300, [=] {
                          return rightToLeft(
                              row(withCommerce(kUnshippedOrders, "Here is what I found."), "en",
                                  false, true, false, {}, 1.3));
                      }});
    // The full order detail at the 300 width, light, in en.
    scenes.push_back({"commerce-detail-narrow-light-en", 300, [=] {
                          return row(withCommerce(kDetail, "Here is what I found."), "en", false);
                      }});
    // The narrowest bubble at a large text size: a line item's title keeps a readable share
    // beside its amount, light, dark and right to left.
    for (const auto& [name, dark, rtl] :
         {std::tuple{"light", false, false}, std::tuple{"dark", true, false},
          std::tuple{"rtl-light", false, true}})
        scenes.push_back({std::string("commerce-detail-240-scale-1.3-") + name + "-en", 240, [=] {
                              // Both branches of the conditional yield a std::unique_ptr<QWidget>,
                              // either rightToLeft's result or the moved scene, so the lambda has
                              // a single return type.
                              auto scene = row(withCommerce(kDetail, "Here is what I found."), "en",
                                               dark, true, false, {}, 1.3);
                              return rtl ? rightToLeft(std::move(scene)) : std::move(scene);
                          }});
    // An early year keeps four digits in the month title.
    static const std::string kEarlyDateForm =
        std::string(kDateForm).replace(std::string(kDateForm).find("2024-02-10"), 10, "0999-05-10");
    // kEarlyDateForm is built like kSeptemberForm, with a year of fewer than four significant
    // digits, written with a leading zero.
    scenes.push_back({"form-date-field-year-0999-light-uk", 380, [=] {
                          return row(withForm(kEarlyDateForm, "Which day suits you?"), "uk", false);
                      }});
    // The same early-year form, dark, in en, right to left.
    scenes.push_back({"form-date-field-year-0999-dark-en-rtl", 380, [=] {
                          return rightToLeft(
                              row(withForm(kEarlyDateForm, "Which day suits you?"), "en", true));
                      }});
}

} // namespace velmora::gallery
