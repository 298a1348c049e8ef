#pragma once

// Whether every text a widget tree paints is whole where it is painted: each run of glyphs is
// recorded as the tree renders (whatever widget or label class draws it), with the widget that
// painted it, and checked against the room that widget has on screen.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {

/// One run of glyphs as painted: its text, where its ink lies in the root's coordinates, and
/// the widget whose paint drew it.
struct PaintedRun {
    QString text;
    QRectF ink;
    QPointer<QWidget> widget;
};

/// A paint device that keeps the text painted on it and nothing else.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(const QWidget& reference) : reference_(reference) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

    std::vector<PaintedRun> runs;
    QPointer<QWidget> painting;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return reference_.width();
        case PdmHeight:
            return reference_.height();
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
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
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
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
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
            if (text.trimmed().isEmpty())
                return;
            // The glyphs' own outlines, from the baseline's start.
            QPainterPath outlines;
            outlines.addText(origin, item.font(), text);
            const QRectF ink = outlines.boundingRect();
            recorder_.runs.push_back({text, transform_.mapRect(ink), recorder_.painting});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextRecorder& recorder_;
        QTransform transform_;
    };

    const QWidget& reference_;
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

/// What is wrong with the text `root` paints now: a run whose ink reaches outside the room its
/// widget has (cut, or cut mid-glyph), two runs of different widgets over each other, or a run
/// ending in an ellipsis that `cutAllowed` does not allow (a content text shown in part). Ink may
/// reach a pixel and a half past its room: antialiasing, and a letter such as f whose hook hangs
/// a little past its advance at the end of a line set against the edge.
inline std::vector<TextFault> textFaults(QWidget& root,
                                         const std::function<bool(const QWidget&)>& cutAllowed) {
    std::vector<TextFault> faults;
    const auto runs = paintedRuns(root);
    constexpr double slack = 1.5;
    for (const auto& run : runs) {
        if (!run.widget)
            continue;
        const QRectF room = roomOf(*run.widget, root).adjusted(-slack, -slack, slack, slack);
        if (!room.contains(run.ink)) {
            const QRectF& r = run.ink;
            faults.push_back({"\"" + run.text.left(40).toStdString() + "\" cut: ink [" +
                                  std::to_string(r.left()) + ", " + std::to_string(r.right()) +
                                  "] x [" + std::to_string(r.top()) + ", " +
                                  std::to_string(r.bottom()) + "] outside [" +
                                  std::to_string(room.left() + slack) + ", " +
                                  std::to_string(room.right() - slack) + "] x [" +
                                  std::to_string(room.top() + slack) + ", " +
                                  std::to_string(room.bottom() - slack) + "]",
                              describeWidget(run.widget)});
        }
        if (run.text.endsWith(QChar(0x2026)) && !cutAllowed(*run.widget) &&
            !namedAsShown(*run.widget, run.text))
            faults.push_back({"\"" + run.text.right(40).toStdString() + "\" shown in part",
                              describeWidget(run.widget)});
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            if (!runs[i].widget || runs[i].widget == runs[j].widget)
                continue;
            const QRectF both = runs[i].ink.adjusted(slack, slack, -slack, -slack) &
                                runs[j].ink.adjusted(slack, slack, -slack, -slack);
            if (!both.isEmpty())
                faults.push_back({"\"" + runs[i].text.left(30).toStdString() + "\" over \"" +
                                      runs[j].text.left(30).toStdString() + "\" (" +
                                      describeWidget(runs[j].widget) + ")",
                                  describeWidget(runs[i].widget)});
        }
    return faults;
}

} // namespace velmora::testing
