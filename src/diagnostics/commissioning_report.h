#pragma once
// The one-page commissioning report: the meter's identification, the link,
// the date, the wiring verdicts, the phasor diagram and the power-quality
// table, as a PDF. ReportExport is "导出调试报告" as a job: it asks for the
// file in the export folder ("调试报告(YYMMDDhhmmss).pdf"), writes it whole
// or not at all, and the folder becomes the start folder of the next export.

#include "app/app_context.h"
#include "diagnostics/site_survey.h"
#include "platform/job.h"
#include "platform/result.h"

class QPainter;

namespace dpm::diagnostics {

// Draws the report on one page of `painter`'s device, `page` in its units.
void draw_report(QPainter& painter, const QRectF& page, const ReportContent& content);
// Writes the report to `path` (A4 portrait) through a temporary file.
Result<void> write_report(const QString& path, const ReportContent& content);

class ReportExport : public platform::Job {
    Q_OBJECT
public:
    // Asks and tells through `prompt` (the window's); `path` given: written there without asking.
    ReportExport(app::AppContext& app, std::shared_ptr<platform::Prompt> prompt,
                 ReportContent content, std::optional<QString> path = std::nullopt);
    QString path() const { return path_; }

signals:
    void written(const QString& path);

protected:
    QCoro::Task<bool> run() override;

private:
    app::AppContext& app_;
    std::shared_ptr<platform::Prompt> prompt_;
    ReportContent content_;
    QString path_;
};

} // namespace dpm::diagnostics
