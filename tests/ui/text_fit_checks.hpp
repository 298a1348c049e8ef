#pragma once

// Whether every text a widget tree paints is whole where it is painted: each run of glyphs is
// recorded as the tree renders (whatever widget or label class draws it), with the widget that
// painted it, and checked against the room that widget has on screen.
#include "views/commerce/commerce_message_view.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/fitted_font.hpp"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextItem>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

/// The smallest type, in pixels, any text a visitor reads may be drawn at (the tab labels' floor);
/// a word that fits its line in it must not break inside.
inline constexpr double kSmallestReadablePixelSize = 11;

/// One run of glyphs as painted: its text, where its ink lies in the root's coordinates, the
/// widget whose paint drew it, and the clip the painter had set (a `drawText` rectangle the
/// text does not fit, a clip rectangle or region), empty when none.
struct PaintedRun {
    QString text;
    QRectF ink;
    QPointer<QWidget> widget;
    std::optional<QRectF> clip;
    /// Where its baseline lies, in the root's coordinates: runs of one line share it.
    double baseline = 0;
    QFont font;
};

/// The text `widget` paints as glyph runs (which carry no characters): the lines it shows where
/// it tells them, else its text or name.
inline QString glyphRunText(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("(glyphs)");
    if (const auto* bounded = qobject_cast<const detail::BoundedTextView*>(widget))
        return bounded->lines(widget->width()).join(QLatin1Char('\n'));
    const QVariant text = widget->property("text");
    if (text.canConvert<QString>() && !text.toString().isEmpty())
        return text.toString();
    return widget->accessibleName().isEmpty() ? QStringLiteral("(glyphs)")
                                              : widget->accessibleName();
}

/// A paint device that keeps the text painted on it and nothing else, whichever way it is
/// painted: a text item (`drawText`, a text layout), or glyph runs, whose outlines are recorded
/// as they are filled. It has the device pixel ratio of the widget it records, so that fonts are
/// shaped and placed as on that widget's screen.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(const QWidget& reference)
        : reference_(reference), ratio_(std::max(1.0, reference.devicePixelRatioF())) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

    std::vector<PaintedRun> runs;
    QPointer<QWidget> painting;

protected:
    int metric(PaintDeviceMetric metric) const override {
        const auto device = [this](int logical) {
            return static_cast<int>(std::ceil(logical * ratio_));
        };
        switch (metric) {
        case PdmWidth:
            return device(reference_.width());
        case PdmHeight:
            return device(reference_.height());
        case PdmWidthMM:
            return reference_.widthMM();
        case PdmHeightMM:
            return reference_.heightMM();
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
            return reference_.logicalDpiX();
        case PdmDpiY:
            return reference_.logicalDpiY();
        case PdmPhysicalDpiX:
            return reference_.physicalDpiX();
        case PdmPhysicalDpiY:
            return reference_.physicalDpiY();
        case PdmDevicePixelRatio:
            return static_cast<int>(ratio_);
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(ratio_ * QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextRecorder& recorder)
            : QPaintEngine(QPaintEngine::AllFeatures), recorder_(recorder) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & QPaintEngine::DirtyTransform)
                transform_ = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF& rectangle, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {
            // A colour glyph of a glyph run.
            if (glyphs_)
                *glyphs_ |= transform_.mapRect(rectangle);
        }
        void drawPath(const QPainterPath& path) override {
            // The outlines of a glyph run, filled.
            if (glyphs_)
                *glyphs_ |= transform_.map(path).boundingRect();
        }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawEllipse(const QRect&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPoints(const QPoint*, int) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawTextItem(const QPointF& origin, const QTextItem& item) override {
            const QString text = item.text();
            QRectF ink;
            if (text.isEmpty()) {
                // A glyph run carries glyphs, not characters: the engine's own drawing turns
                // them into outlines and fills them, which drawPath takes.
                QRectF outlines;
                glyphs_ = &outlines;
                QPaintEngine::drawTextItem(origin, item);
                glyphs_ = nullptr;
                if (outlines.isEmpty())
                    return;
                ink = outlines;
            } else {
                if (text.trimmed().isEmpty())
                    return;
                // The glyphs' own outlines, from the baseline's start.
                QPainterPath outlines;
                outlines.addText(origin, item.font(), text);
                ink = transform_.mapRect(outlines.boundingRect());
            }
            std::optional<QRectF> clip;
            if (QPainter* on = painter(); on && on->hasClipping())
                clip = scaled(on->deviceTransform().mapRect(on->clipBoundingRect()));
            recorder_.runs.push_back({text.isEmpty() ? glyphRunText(recorder_.painting) : text,
                                      scaled(ink), recorder_.painting, clip,
                                      transform_.map(origin).y() / recorder_.ratio_, item.font()});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        /// `device` in the root's coordinates.
        QRectF scaled(const QRectF& device) const {
            const double ratio = recorder_.ratio_;
            return {device.left() / ratio, device.top() / ratio, device.width() / ratio,
                    device.height() / ratio};
        }

        TextRecorder& recorder_;
        QTransform transform_;
        QRectF* glyphs_ = nullptr;
    };

    const QWidget& reference_;
    double ratio_;
    mutable Engine engine_{*this};
};

/// Notes which widget is painting while a tree renders.
class PaintingWidget final : public QObject {
public:
    explicit PaintingWidget(TextRecorder& recorder) : recorder_(recorder) {
        qApp->installEventFilter(this);
    }
    ~PaintingWidget() override { qApp->removeEventFilter(this); }
    PaintingWidget(const PaintingWidget&) = delete;
    PaintingWidget& operator=(const PaintingWidget&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            recorder_.painting = static_cast<QWidget*>(watched);
        return false;
    }

private:
    TextRecorder& recorder_;
};

/// Every run of text `root` paints as it is shown now.
inline std::vector<PaintedRun> paintedRuns(QWidget& root) {
    TextRecorder recorder(root);
    {
        PaintingWidget painting(recorder);
        QPainter painter(&recorder);
        root.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return std::move(recorder.runs);
}

/// The room `widget` has on screen, in `root`'s coordinates: its rectangle, cut by each widget
/// around it up to `root`. A scroll area's viewport does not cut: what is scrolled away is not
/// cut, only out of view.
inline QRectF roomOf(const QWidget& widget, const QWidget& root) {
    QRectF room(widget.mapTo(&root, QPoint()), widget.size());
    for (const QWidget* around = widget.parentWidget(); around && around != &root;
         around = around->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(around->parentWidget());
        if (area && area->viewport() == around)
            break;
        room &= QRectF(around->mapTo(&root, QPoint()), around->size());
    }
    if (&widget != &root)
        room &= QRectF(QPointF(), root.size());
    return room;
}

/// Whether `text` (which ends in an ellipsis) is what the widget that shows it, or a widget
/// around it, is named: a text that ends so itself ("Write a message…"), not one cut short.
inline bool namedAsShown(const QWidget& widget, const QString& text) {
    for (const QWidget* at = &widget; at; at = at->parentWidget())
        if (at->accessibleName().contains(text.trimmed()))
            return true;
    return false;
}

/// Whether `widget` shows `text` as its tooltip when the pointer rests on it.
inline bool showsToolTip(QWidget& widget, const QString& text) {
    const QPoint at = widget.rect().center();
    QHelpEvent help(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QCoreApplication::sendEvent(&widget, &help);
    // A tip hides a moment after it is told to: one still showing another text is not this one.
    const bool shown = QToolTip::isVisible() && QToolTip::text() == text;
    QToolTip::hideText();
    return shown;
}

/// Whether `text` (which ends in an ellipsis) is a one-line label too long for its room even in
/// the smallest type, elided as a tab bar elides a tab: its whole text shows as its tooltip and is
/// what assistive technology reads.
inline bool elidedWhole(QWidget& widget, const QString& text) {
    const QString shown = text.chopped(1).trimmed();
    if (!widget.accessibleName().startsWith(shown) || widget.accessibleName() == shown)
        return false;
    return showsToolTip(widget, widget.accessibleName());
}

/// Texts the panel shows in part by design: a picker's chosen entry and the composer's one-line
/// placeholder end in an ellipsis where they cannot fit, as a platform label does; a commerce
/// result's order numbers and item titles take at most two lines.
inline bool shownInPartByDesign(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    return widget.inherits("velmora::detail::FormPicker") ||
           widget.objectName() == "velmora.widget.commerce" ||
           widget.objectName() == "velmora.widget.message" ||
           (parent && parent->objectName() == "velmora.widget.message");
}

/// A fault in what a tree paints.
struct TextFault {
    std::string what;
    /// The painting widget's identifier, else its class.
    std::string where;
};

inline std::string describeWidget(const QWidget* widget) {
    if (!widget)
        return "(gone)";
    // Qt names some parts of its own controls ("qt_scrollarea_viewport"): the control is meant.
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (!at->objectName().isEmpty() && !at->objectName().startsWith("qt_"))
            return (at == widget ? "" : std::string(widget->metaObject()->className()) + " in ") +
                   at->objectName().toStdString();
    return widget->metaObject()->className();
}

/// Where `widget`'s paint can be seen, in `root`'s coordinates: the viewport of the nearest
/// scroll area it is in (the widget itself when it is one), else the root. What lies outside is
/// scrolled out of view, not cut.
inline QRectF inViewOf(const QWidget& widget, const QWidget& root) {
    for (const QWidget* at = &widget; at && at != &root; at = at->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(at->parentWidget());
        if (area && area->viewport() == at)
            return QRectF(at->mapTo(&root, QPoint()), at->size()) & QRectF(QPointF(), root.size());
    }
    return QRectF(QPointF(), root.size());
}

inline std::string extent(const QRectF& r) {
    return "[" + std::to_string(r.left()) + ", " + std::to_string(r.right()) + "] x [" +
           std::to_string(r.top()) + ", " + std::to_string(r.bottom()) + "]";
}

/// Whether `c` belongs to a word: a letter, a digit or a mark on one.
inline bool inWord(QChar c) {
    return c.isLetterOrNumber() || c.isMark();
}

/// The texts a widget's lines may come from: its own text, else the name assistive technology
/// reads for it or for the control around it (the whole text, where a view shows it in lines).
inline QStringList sourcesOf(const QWidget& widget) {
    QStringList sources;
    const QVariant text = widget.property("text");
    if (text.canConvert<QString>() && !text.toString().isEmpty())
        sources.push_back(text.toString());
    int levels = 0;
    for (const QWidget* at = &widget; at && levels < 3; at = at->parentWidget(), ++levels)
        if (!at->accessibleName().isEmpty())
            sources.push_back(at->accessibleName());
    // A view that paints several texts itself tells them as its accessible parts.
    if (QAccessibleInterface* element =
            QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&widget)))
        for (int i = 0; i < std::min(element->childCount(), 200); ++i)
            if (QAccessibleInterface* part = element->child(i);
                part && !part->text(QAccessible::Name).isEmpty())
                sources.push_back(part->text(QAccessible::Name));
    return sources;
}

/// The lines each widget painted, top to bottom, with the font of each: runs that share a
/// baseline are one line, in the order they were painted (a text view's glyph runs carry no
/// characters: it tells its lines itself).
struct ShownLines {
    QStringList lines;
    QFont font;
};
inline std::map<const QWidget*, ShownLines> shownLines(const std::vector<PaintedRun>& runs) {
    std::map<const QWidget*, std::vector<const PaintedRun*>> byWidget;
    for (const auto& run : runs)
        if (run.widget)
            byWidget[run.widget.data()].push_back(&run);
    std::map<const QWidget*, ShownLines> shown;
    for (auto& [widget, own] : byWidget) {
        ShownLines& lines = shown[widget];
        lines.font = own.front()->font;
        if (const auto* bounded = qobject_cast<const detail::BoundedTextView*>(widget)) {
            lines.lines = bounded->lines(widget->width());
            lines.font = bounded->textFont();
            continue;
        }
        std::stable_sort(own.begin(), own.end(), [](const PaintedRun* a, const PaintedRun* b) {
            return a->baseline < b->baseline - 0.5;
        });
        double baseline = -1e9;
        std::vector<std::vector<const PaintedRun*>> rows;
        for (const PaintedRun* run : own) {
            if (rows.empty() || std::abs(run->baseline - baseline) > 0.5)
                rows.emplace_back();
            rows.back().push_back(run);
            baseline = run->baseline;
        }
        for (auto& row : rows) {
            std::stable_sort(row.begin(), row.end(), [](const PaintedRun* a, const PaintedRun* b) {
                return a->ink.left() < b->ink.left();
            });
            QString line;
            for (const PaintedRun* run : row)
                line += run->text;
            // Runs placed right to left follow each other from the right.
            if (line.isRightToLeft()) {
                line.clear();
                for (auto it = row.rbegin(); it != row.rend(); ++it)
                    line += (*it)->text;
            }
            lines.lines.push_back(line.trimmed());
        }
    }
    return shown;
}

/// The word of `source` around `at`, between the line break opportunities either side.
inline QString wordAround(const QString& source, qsizetype at) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, source);
    breaks.setPosition(at);
    qsizetype start = breaks.toPreviousBoundary();
    breaks.setPosition(at);
    qsizetype end = breaks.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = source.size();
    return source.mid(start, end - start).trimmed();
}

/// Whether `word` alone is wider than `width` even in the smallest type a label shrinks to (or
/// in `font`, where that is smaller): only then may it break inside. A body (a message, an
/// answer) keeps its type: there a word breaks where it is wider than its line in `font`.
inline bool tooWideForItsLine(const QString& word, const QFont& font, double width, bool body) {
    const double size = detail::pixelSizeOf(font);
    const double scale = size > 0 && !body ? std::min(1.0, kSmallestReadablePixelSize / size) : 1;
    return QFontMetricsF(font).horizontalAdvance(word) * scale > width;
}

/// Words broken inside: two lines of one widget that meet inside a word of its text (no line
/// break opportunity between them), or a line that holds only the start of a word before an
/// ellipsis, unless that word alone is wider than the widget even at the smallest type.
inline std::vector<TextFault> wordBreakFaults(const std::vector<PaintedRun>& runs) {
    std::vector<TextFault> faults;
    for (const auto& [widget, shown] : shownLines(runs)) {
        const QStringList& lines = shown.lines;
        const QStringList sources = sourcesOf(*widget);
        // The room its lines have: a control that keeps margins clear of its text (a tab's mark)
        // says so by its contents margins.
        const double width = widget->contentsRect().width();
        const auto broken = [&](const QString& tail, const QString& head, const QString& what) {
            for (const QString& source : sources) {
                const QString joined = tail + head;
                for (qsizetype at = source.indexOf(joined); at >= 0;
                     at = source.indexOf(joined, at + 1)) {
                    const qsizetype junction = at + tail.size();
                    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, source);
                    breaks.setPosition(junction);
                    // The whole word shows when a line ends at an opportunity to break, and
                    // before an ellipsis when none of the word's letters is left out.
                    if (breaks.isAtBoundary() || (head.isEmpty() && (junction == source.size() ||
                                                                     !inWord(source[junction]))))
                        continue;
                    const QString word = wordAround(source, junction);
                    if (tooWideForItsLine(word, shown.font, width,
                                          widget->inherits("velmora::detail::TextBlockView")))
                        continue;
                    faults.push_back({"\"" + what.toStdString() + "\" breaks inside \"" +
                                          word.left(40).toStdString() + "\", which fits " +
                                          std::to_string(static_cast<int>(width)) + " points",
                                      describeWidget(widget)});
                    return;
                }
                if (source.contains(tail) && (head.isEmpty() || source.contains(head)))
                    return; // the text the lines come from: they meet between words
            }
        };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (line.endsWith(QChar(0x2026))) {
                // A line that is only the start of one word before its ellipsis.
                const QString kept = line.chopped(1).trimmed();
                if (!kept.isEmpty() && std::all_of(kept.begin(), kept.end(), inWord))
                    broken(kept, QString(), line);
                continue;
            }
            if (i + 1 == lines.size())
                continue;
            qsizetype tailStart = line.size();
            while (tailStart > 0 && inWord(line[tailStart - 1]))
                --tailStart;
            const QString& next = lines[i + 1];
            qsizetype headEnd = 0;
            while (headEnd < next.size() && inWord(next[headEnd]))
                ++headEnd;
            const QString tail = line.mid(tailStart);
            const QString head = next.left(headEnd);
            if (!tail.isEmpty() && !head.isEmpty())
                broken(tail, head, tail + "|" + head);
        }
    }
    return faults;
}

inline std::string pixels(double size) {
    return std::to_string(std::round(size * 100) / 100).substr(0, 5) + " px";
}

/// Texts drawn smaller than the smallest type a visitor reads (a run's size may fall a
/// hundredth short of it by rounding).
inline std::vector<TextFault> smallTypeFaults(const std::vector<PaintedRun>& runs) {
    std::vector<TextFault> faults;
    std::vector<const QWidget*> told;
    for (const auto& run : runs) {
        const double size = detail::pixelSizeOf(run.font);
        if (!run.widget || size >= kSmallestReadablePixelSize - 0.01 ||
            std::find(told.begin(), told.end(), run.widget.data()) != told.end())
            continue;
        told.push_back(run.widget.data());
        faults.push_back({"\"" + run.text.left(40).toStdString() + "\" drawn at " + pixels(size) +
                              ", below " + pixels(kSmallestReadablePixelSize),
                          describeWidget(run.widget)});
    }
    return faults;
}

/// The texts `widget`'s text stands together with, and so shares one size with: the tabs of one
/// bar, the weekday names of one row, the days of one month, the back, confirm and decline
/// buttons of one card. Null for a text that stands alone.
inline const QObject* typeGroupOf(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    if (!parent)
        return nullptr;
    if (widget.inherits("velmora::detail::TabButton") ||
        widget.inherits("velmora::detail::CalendarDayButton") ||
        (widget.inherits("velmora::detail::CentredLabel") &&
         parent->inherits("velmora::detail::TavrinWeekdayHeader")))
        return parent;
    if (widget.objectName() == "velmora.widget.procedure.confirm" ||
        widget.objectName() == "velmora.widget.procedure.decline" ||
        widget.property("velmoraFocusRole").toString() == "procedure.back")
        return parent;
    return nullptr;
}

/// Texts that stand together drawn at different sizes: the members of a group (see
/// `typeGroupOf`), and the same part of each line of a commerce result's list (each line
/// item's title, each quantity).
inline std::vector<TextFault> mixedSizeFaults(const QWidget& root,
                                              const std::vector<PaintedRun>& runs) {
    std::vector<TextFault> faults;
    struct Sizes {
        double least = 1e9;
        double most = 0;
        std::string smallest;
        std::string largest;
    };
    const auto note = [](Sizes& sizes, double size, const std::string& what) {
        if (size < sizes.least) {
            sizes.least = size;
            sizes.smallest = what;
        }
        if (size > sizes.most) {
            sizes.most = size;
            sizes.largest = what;
        }
    };
    std::map<const QObject*, Sizes> groups;
    for (const auto& run : runs)
        if (run.widget)
            if (const QObject* group = typeGroupOf(*run.widget))
                note(groups[group], detail::pixelSizeOf(run.font),
                     "\"" + run.text.left(30).toStdString() + "\" (" + describeWidget(run.widget) +
                         ")");
    for (const auto& [group, sizes] : groups)
        if (sizes.most - sizes.least > 0.05)
            faults.push_back({sizes.smallest + " drawn at " + pixels(sizes.least) + " beside " +
                                  sizes.largest + " at " + pixels(sizes.most),
                              describeWidget(qobject_cast<const QWidget*>(group))});
    for (const auto* commerce : root.findChildren<const detail::VelmoraCommerceMessageView*>()) {
        if (!commerce->isVisible() || commerce->width() <= 0)
            continue;
        std::map<int, Sizes> parts;
        for (const auto& text : commerce->paintedTexts())
            if (!text.text.isEmpty())
                note(parts[text.group], detail::pixelSizeOf(text.font),
                     "\"" + text.text.left(30).toStdString() + "\"");
        for (const auto& [part, sizes] : parts)
            if (sizes.most - sizes.least > 0.05)
                faults.push_back({sizes.smallest + " drawn at " + pixels(sizes.least) + " beside " +
                                      sizes.largest + " at " + pixels(sizes.most),
                                  describeWidget(commerce)});
    }
    return faults;
}

/// What is wrong with the text `root` paints now: a run whose ink, where it is in view, reaches
/// outside the room its widget has or outside the clip its painter set (cut, or cut mid-glyph),
/// two runs of different widgets over each other, or a run ending in an ellipsis that
/// `cutAllowed` does not allow (a content text shown in part) and that is not a label elided whole
/// in its tooltip; a word broken inside that fits its line in the smallest type; a text drawn
/// below that type; texts that stand together drawn at different sizes. Ink may reach a pixel and
/// a half past its room: antialiasing, and a letter such as f whose hook hangs a little past its
/// advance at the end of a line set against the edge.
inline std::vector<TextFault> textFaults(QWidget& root,
                                         const std::function<bool(const QWidget&)>& cutAllowed) {
    std::vector<TextFault> faults;
    auto runs = paintedRuns(root);
    constexpr double slack = 1.5;
    // Characters without ink (joiners, marks of direction) have nowhere to be cut.
    std::erase_if(runs, [](const PaintedRun& run) {
        return !run.widget || (run.ink.width() <= 0 && run.ink.height() <= 0);
    });
    // What of each run is in view: what is scrolled away can be neither cut nor over another.
    std::vector<QRectF> inView;
    for (const auto& run : runs)
        inView.push_back(run.ink & inViewOf(*run.widget, root));
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const PaintedRun& run = runs[r];
        const QRectF& seen = inView[r];
        if (seen.isEmpty())
            continue;
        const QRectF room = roomOf(*run.widget, root).adjusted(-slack, -slack, slack, slack);
        if (!room.contains(seen))
            faults.push_back({"\"" + run.text.left(40).toStdString() + "\" cut: ink " +
                                  extent(seen) + " outside " +
                                  extent(room.adjusted(slack, slack, -slack, -slack)),
                              describeWidget(run.widget)});
        if (run.clip && !run.clip->adjusted(-slack, -slack, slack, slack).contains(seen))
            faults.push_back({"\"" + run.text.left(40).toStdString() + "\" clipped: ink " +
                                  extent(seen) + " outside the clip " + extent(*run.clip),
                              describeWidget(run.widget)});
        if (run.text.endsWith(QChar(0x2026)) && !cutAllowed(*run.widget) &&
            !namedAsShown(*run.widget, run.text) && !elidedWhole(*run.widget, run.text))
            faults.push_back({"\"" + run.text.right(40).toStdString() + "\" shown in part",
                              describeWidget(run.widget)});
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            if (runs[i].widget == runs[j].widget)
                continue;
            const QRectF both = inView[i].adjusted(slack, slack, -slack, -slack) &
                                inView[j].adjusted(slack, slack, -slack, -slack);
            if (!both.isEmpty())
                faults.push_back({"\"" + runs[i].text.left(30).toStdString() + "\" over \"" +
                                      runs[j].text.left(30).toStdString() + "\" (" +
                                      describeWidget(runs[j].widget) + ")",
                                  describeWidget(runs[i].widget)});
        }
    for (auto& fault : wordBreakFaults(runs))
        faults.push_back(std::move(fault));
    for (auto& fault : smallTypeFaults(runs))
        faults.push_back(std::move(fault));
    for (auto& fault : mixedSizeFaults(root, runs))
        faults.push_back(std::move(fault));
    return faults;
}

} // namespace velmora::testing
