/*
 * Lays a commissioning report out on a single page and saves it as a PDF. The job settles the path
 * first, asking the operator if it has none, then opens a PDF painter over a QSaveFile and fills
 * the page from top to bottom. What is drawn shares one vertical position in the PageWriter:
 * paragraphs, gaps, table rows and the diagram each move it down, so the order of the calls is the
 * layout. The file at the path is replaced only when the finished PDF is committed.
 */
#include "diagnostics/commissioning_report.h"

#include "diagnostics/phasor_diagram.h"
#include "diagnostics/severity_colors.h"
#include "platform/number_format.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace dpm::diagnostics {

namespace {

QString time_text(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("—");
}

// Lays text out downwards from `top` within [left, right], in points of the font size given.
class PageWriter {
public:
    PageWriter(QPainter& p, const QRectF& page) : p_(p), page_(page), y_(page.top()) {}

    // One paragraph; returns its height.
    double text(const QString& s, double points, bool bold = false, QColor color = Qt::black,
                double indent = 0) {
        set_font(points, bold);
        p_.setPen(color);
        const QRectF box(page_.left() + indent, y_, page_.width() - indent, page_.bottom() - y_);
        QRectF used;
        // `used` receives the rectangle the wrapped text really took, so a paragraph of three
        // lines moves the position down by three lines.
        p_.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, s, &used);
        y_ += used.height();
        return used.height();
    }
    // Points to millimetres to device units: at 300 dpi a gap of 8 points is 2.82 mm, or about 33
    // units.
    void gap(double points) { y_ += mm_per_point() * points * unit_per_mm(); }
    double y() const { return y_; }
    // For what is drawn past text(), the table rows and the diagram, whose callers must move the
    // position themselves.
    void set_y(double y) { y_ = y; }
    double unit_per_mm() const { return p_.device()->logicalDpiX() / 25.4; }
    void set_font(double points, bool bold) {
        QFont f = p_.font();
        f.setPointSizeF(points);
        f.setBold(bold);
        p_.setFont(f);
    }
    const QRectF& page() const { return page_; }

private:
    static double mm_per_point() { return 25.4 / 72; }
    QPainter& p_;
    QRectF page_;
    double y_;
};

void draw_table(QPainter& p, PageWriter& w, const std::vector<QualityRow>& rows) {
    const double mm = w.unit_per_mm();
    const QRectF& page = w.page();
    const double row_h = 5.6 * mm;
    // Shares of the page width that add up to 1, one for each heading below; a row may not have
    // more cells than there are shares.
    const double widths[] = {0.46, 0.2, 0.22, 0.12};
    const QStringList head = {QCoreApplication::translate("dpm::diagnostics", "项目"),
                              QCoreApplication::translate("dpm::diagnostics", "测量值"),
                              QCoreApplication::translate("dpm::diagnostics", "限值"),
                              QCoreApplication::translate("dpm::diagnostics", "结果")};
    auto draw_row = [&](const QStringList& cells, bool bold, QColor result_color) {
        double x = page.left();
        w.set_font(8.5, bold);
        for (int c = 0; c < cells.size(); ++c) {
            const QRectF cell(x, w.y(), widths[c] * page.width(), row_h);
            p.setPen(QColor(190, 190, 190));
            p.drawRect(cell);
            p.setPen(c == 3 ? result_color : QColor(Qt::black));
            p.drawText(cell.adjusted(1.5 * mm, 0, -1 * mm, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       cells[c]);
            x += widths[c] * page.width();
        }
        w.set_y(w.y() + row_h);
    };
    draw_row(head, true, Qt::black);
    // One page: the rows that fit, then how many more (the window lists them all).
    std::size_t k = 0;
    // Asking for two row heights keeps 5.6 mm free under each row drawn, room for the line that
    // counts the rest. The last row is held to this as well, so it can be counted as left out
    // although it would just have fitted.
    for (; k < rows.size() && w.y() + 2 * row_h <= page.bottom(); ++k) {
        const QualityRow& row = rows[k];
        draw_row({row.quantity, row.value_text(), row.limit_text(),
                  row.within() ? QCoreApplication::translate("dpm::diagnostics", "合格")
                               : QCoreApplication::translate("dpm::diagnostics", "超限")},
                 false, severity_color(row.within() ? Severity::Good : Severity::Warning));
    }
    if (k < rows.size())
        w.text(QCoreApplication::translate("dpm::diagnostics", "……另有%1行（见现场诊断窗口）")
                   .arg(rows.size() - k),
               9);
}

} // namespace

void draw_report(QPainter& p, const QRectF& page, const ReportContent& c) {
    // Latin text and digits from a Latin face, Chinese from the simplified Chinese forms.
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    font.setStyleHint(QFont::SansSerif);
    p.setFont(font);
    PageWriter w(p, page);
    const double mm = w.unit_per_mm();
    w.text(QCoreApplication::translate("dpm::diagnostics", "现场调试报告"), 18, true);
    w.gap(4);
    const QString id = c.identification.isEmpty()
                           ? QCoreApplication::translate("dpm::diagnostics", "未召测")
                           : c.identification;
    w.text(QCoreApplication::translate("dpm::diagnostics", "生成时间：%1").arg(time_text(c.made)),
           10);
    w.text(QCoreApplication::translate("dpm::diagnostics", "仪表标识：%1").arg(id), 10);
    w.text(QCoreApplication::translate("dpm::diagnostics", "通讯设置：%1").arg(c.link), 10);
    w.text(
        QCoreApplication::translate(
            "dpm::diagnostics", "标称相电压：%1 V    召测次数：%2    最近召测：%3    谐波召测：%4")
            .arg(c.nominal, 0, 'f', 0)
            .arg(c.polls)
            .arg(c.poll_stamp.isEmpty() ? QStringLiteral("—") : c.poll_stamp,
                 time_text(c.harmonics_time)),
        10);
    w.gap(8);

    // Without a poll the heading stays grey and worst() is not asked. After a poll that found
    // nothing, worst() is called with an empty list and must give a severity for it.
    if (c.polls == 0)
        w.text(QCoreApplication::translate("dpm::diagnostics", "接线检查：未召测"), 13, true,
               QColor(110, 110, 110));
    else
        w.text(QCoreApplication::translate("dpm::diagnostics", "接线检查：%1")
                   .arg(severity_word(worst(c.verdicts))),
               13, true, severity_color(worst(c.verdicts)));
    w.gap(3);
    constexpr std::size_t kShown = 8; // one page: the first verdicts, then how many more
    // An empty list has two meanings, told apart by the number of polls: the readings agree, or
    // there are no readings yet.
    if (c.verdicts.empty())
        w.text(c.polls ? QCoreApplication::translate("dpm::diagnostics",
                                                     "各项测量值相互一致，未发现接线问题。")
                       : QCoreApplication::translate("dpm::diagnostics", "尚无召测数据。"),
               10, false, Qt::black, 4 * mm);
    for (std::size_t k = 0; k < c.verdicts.size() && k < kShown; ++k)
        w.text(severity_word(c.verdicts[k].severity) +
                   QCoreApplication::translate("dpm::diagnostics", "：") + c.verdicts[k].text,
               10, false, severity_color(c.verdicts[k].severity), 4 * mm);
    // With 11 verdicts the loop shows the first 8 and this line reports 3 more.
    if (c.verdicts.size() > kShown)
        w.text(QCoreApplication::translate("dpm::diagnostics", "……另有%1条")
                   .arg(c.verdicts.size() - kShown),
               10, false, Qt::black, 4 * mm);
    w.gap(8);

    w.text(QCoreApplication::translate("dpm::diagnostics", "相量图"), 13, true);
    // The diagram gives way to a long table, down to 60 mm.
    const double table = (static_cast<double>(c.quality.size()) + 1) * 5.6 * mm + 25 * mm;
    // The table's claim is its rows plus a header at 5.6 mm each, and 25 mm on top: 10 rows claim
    // 86.6 mm. With 160 mm left on the page the diagram gets 73.4 mm; with 200 mm left it stops at
    // 95, and with 130 mm left it keeps 60 and draw_table cuts rows instead.
    const double side = std::clamp(page.bottom() - w.y() - table, 60 * mm, 95 * mm);
    {
        PhasorDiagram diagram;
        // Four pixels per millimetre fix the proportions of text and lines to the diagram; the
        // scale of 2.0 below doubles the pixels without changing them. A side of 95 mm makes a
        // widget of 380 pixels and a picture of 760.
        diagram.resize(static_cast<int>(side / mm * 4), static_cast<int>(side / mm * 4));
        diagram.show_phasors(c.phasors);
        diagram.replot();
        // QCustomPlot paints with a painter of its own: the diagram goes on the page as a
        // picture of about 200 dpi.
        const QPixmap picture = diagram.toPixmap(diagram.width(), diagram.height(), 2.0);
        p.drawPixmap(QRectF(page.left() + (page.width() - side) / 2, w.y(), side, side), picture,
                     QRectF(picture.rect()));
        w.set_y(w.y() + side);
    }
    w.gap(6);

    w.text(QCoreApplication::translate("dpm::diagnostics", "电能质量（%1）").arg(indicative_note()),
           13, true);
    w.gap(3);
    draw_table(p, w, c.quality);
    if (!c.harmonics_time.isValid())
        w.text(QCoreApplication::translate("dpm::diagnostics", "谐波次数限值：尚未召测谐波。"), 9,
               false, QColor(90, 90, 90));
}

Result<void> write_report(const QString& path, const ReportContent& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    {
        // The writer and painter live in a block of their own, so both are finished with the file
        // before it is committed.
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(QCoreApplication::translate("dpm::diagnostics", "现场调试报告"));
        pdf.setCreator(QStringLiteral("dpm"));
        QPainter painter;
        // Returning without a commit makes QSaveFile drop what was written, and a file already at
        // the path stays as it was.
        if (!painter.begin(&pdf)) return failed(QStringLiteral("PDF"));
        // Width and height are those of the area inside the margins, and the painter's origin is
        // its corner, hence 0, 0. On A4 that is 180 by 267 mm.
        draw_report(painter, QRectF(0, 0, pdf.width(), pdf.height()), content);
        painter.end();
    }
    if (!file.commit()) return failed(file.errorString());
    return {};
}

// The base class is initialised before the members, so `*prompt` is read before the pointer is
// moved from. Holding the shared pointer keeps the prompt alive for the questions run() asks.
ReportExport::ReportExport(app::AppContext& app, std::shared_ptr<platform::Prompt> prompt,
                           ReportContent content, std::optional<QString> path)
    : Job(app.jobs, *prompt), app_(app), prompt_(std::move(prompt)), content_(std::move(content)),
      path_(path.value_or(QString())) {}

QCoro::Task<bool> ReportExport::run() {
    // A path not given was stored as an empty string, so empty means that the operator is asked.
    if (path_.isEmpty()) {
        // Built before the co_await: no temporaries in an awaited expression.
        platform::SaveRequest request{
            app_.preferences.export_folder(),
            QStringLiteral("调试报告") +
                platform::format_stamp(app_.clock(), QStringLiteral("(YYMMDDhhmmss)")),
            QStringLiteral("pdf"), QStringLiteral("*.pdf")};
        const auto chosen = co_await prompt().save_file(std::move(request));
        // A cancelled dialog, an empty name or a stop while the dialog was open ends the job
        // without a message and without touching a file.
        if (!chosen || chosen->isEmpty() || aborted()) co_return false;
        path_ = *chosen;
    }
    if (const auto written = write_report(path_, content_); !written) {
        co_await prompt().message(tr("导出调试报告失败：") + written.error());
        co_return false;
    }
    // Reached only after a successful commit, so a failed export leaves the start folder alone.
    app_.preferences.remember(path_);
    // The result named `written` went out of scope with the `if` above, so this is the signal. It
    // goes out before the success message, and listeners need not wait for the operator to close
    // that.
    emit written(path_);
    co_await prompt().message(tr("导出调试报告成功！"));
    co_return true;
}

} // namespace dpm::diagnostics
