// The harmonics window's acquisition against the virtual meter: what reaches
// the workbook, the order of requests, the failure paths and the release of
// the page on every one of them.

#include "harmonics/harmonic_acquisition.h"
#include "harmonics/harmonic_layout.h"
#include "platform/number_format.h"
#include "platform/workbook.h"
#include "platform/workbook_export.h"
#include "support/meter_fixture.h"
#include "support/xlsx_reader.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>

using namespace dpm;
using harmonics::Cell;
using harmonics::HarmonicAcquisition;

namespace {

// Runs harmonic acquisitions against a simulated meter and compares the workbook, the prompts and
// the meter's page register with what the meter holds. The tests steer a run by request number:
// faults.at() makes a chosen request go unanswered or late, and faults.requests() tells afterwards
// how many were sent. Those numbers depend on the fixed sequence of reads, so a read added,
// removed or moved shifts the numbers used throughout. The job writes into the same workbook that
// the tests read through cell().
class Acquisition : public test::MeterFixture {
protected:
    void SetUp() override {
        MeterFixture::SetUp();
        // A failed ASSERT here returns before the placeholders are written, and GoogleTest then
        // skips the test body, so no test runs on a half-built workbook.
        ASSERT_TRUE(harmonics::load_harmonic_grid(book));
        harmonics::put_placeholders(book);
    }
    HarmonicAcquisition* make() {
        link::EngineOptions o = HarmonicAcquisition::engine_options();
        // A silent request costs this long before the next try, and a read is tried three times,
        // so a read that fails for good takes about 450 ms.
        o.timeout_ms = 150;
        return new HarmonicAcquisition(app, shared, o);
    }
    bool acquire() { return test::run(make()); }
    QString cell(int sheet, Cell c) const { return book.text(sheet, c.row, c.col); }
    // Requests are numbered from 1 and the count runs on through a test, so a second acquisition
    // needs its numbers offset by faults.requests().
    void silence(std::initializer_list<int> requests) {
        for (int r : requests)
            faults.at(r, test::silent());
    }
    // The waveform sample as the meter scales it.
    double scaled_sample(int phase, bool current, int k) const {
        // k runs from 1 to 128. Voltage samples start at w + 6 and current samples at w + 134, so
        // voltage sample 128 is at w + 133, just before the first current sample. The zero points
        // are at w + 4 and w + 5, and the float scale factors at w and w + 2.
        const long w = harmonics::waveform_block(phase);
        // The cast restores the sign of a 16-bit sample; without it a negative half-wave would
        // read as large positive numbers.
        const auto raw = static_cast<std::int16_t>(image.page0(w + (current ? 134 : 6) + k - 1));
        const auto zero = static_cast<std::int16_t>(image.page0(w + 4 + (current ? 1 : 0)));
        return (double(raw) - zero) * double(image.get_float(w + (current ? 2 : 0)));
    }

    // Must stay declared before book: members are initialised in declaration order, and book binds
    // to the workbook that shared owns.
    std::shared_ptr<platform::Workbook> shared = std::make_shared<platform::Workbook>();
    platform::Workbook& book = *shared;
};

TEST_F(Acquisition, ReadsThreePhasesInOrderAndReleasesThePage) {
    HarmonicAcquisition* acquisition = make();
    QSignalSpy progress(acquisition, &HarmonicAcquisition::progress_changed);
    QSignalSpy refill(acquisition, &HarmonicAcquisition::refill);
    ASSERT_TRUE(test::run(acquisition));

    // Lock, page selection, ten reads for each of three phases and the release: 33 requests when
    // nothing is repeated.
    EXPECT_EQ(faults.requests(), 1 + 1 + 30 + 1);
    EXPECT_EQ(image.page_register(), HarmonicAcquisition::kRelease);
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("召测波形曲线:成功!")});
    EXPECT_EQ(refill.count(), 1);
    QList<int> steps;
    for (const auto& args : progress)
        steps << args.at(0).toInt();
    // Just these steps and the final 100 are required, so other steps may come between them.
    EXPECT_TRUE(steps.contains(16) && steps.contains(32) && steps.contains(48));
    EXPECT_EQ(steps.last(), 100);

    for (int phase = 1; phase <= 3; ++phase) {
        const long h = harmonics::harmonic_block(phase);
        EXPECT_EQ(cell(phase, harmonics::kStandardCell), QStringLiteral("IEC"));
        EXPECT_EQ(cell(phase, harmonics::kVoltageHeader[0]),
                  platform::format_number(image.get_float(h + 2), QStringLiteral("######0.00")) +
                      QStringLiteral("%"));
        EXPECT_EQ(cell(phase, harmonics::kCurrentHeader[1]),
                  platform::format_number(image.get_float(h + 12), QStringLiteral("######0.000")));
        EXPECT_EQ(cell(phase, harmonics::harmonic_cell(false, 1)), QStringLiteral("01:100.00"));
        // A harmonic takes one float, which is two registers, so order n of the current lies at h
        // + 118 + 2(n - 1); order 50 is at offset 98 from the start of its block.
        EXPECT_EQ(cell(phase, harmonics::harmonic_cell(true, 50)),
                  harmonics::harmonic_text(50, image.get_float(h + 118 + 98)));
        // The first and last samples, and the two on either side of the middle: a channel's 128
        // samples arrive in two blocks, so a slip where they join would show here.
        for (int k : {1, 64, 65, 128}) {
            EXPECT_EQ(cell(phase, harmonics::sample_cell(false, k)),
                      harmonics::sample_text(false, k, scaled_sample(phase, false, k)));
            EXPECT_EQ(cell(phase, harmonics::sample_cell(true, k)),
                      harmonics::sample_text(true, k, scaled_sample(phase, true, k)));
        }
    }
}

// Checks the scaling independently of scaled_sample: the RMS of the decoded samples must agree
// within 1 % with the value the meter reports in the phase's header. A wrong zero point or scale
// factor would move the two apart.
TEST_F(Acquisition, DecodedWaveformsAgreeWithTheReportedValues) {
    ASSERT_TRUE(acquire());
    for (int phase = 1; phase <= 3; ++phase) {
        const auto curves = harmonics::read_curves(book, phase);
        auto rms = [](const auto& wave) {
            double sum = 0;
            for (double v : wave)
                sum += v * v;
            return std::sqrt(sum / double(wave.size()));
        };
        // The header cell holds a bare number, while sample_value reads text in the form
        // "001:230.00"; the dummy index gives it that shape.
        const double u = harmonics::sample_value(QStringLiteral("000:") +
                                                 cell(phase, harmonics::kVoltageHeader[2]));
        const double i = harmonics::sample_value(QStringLiteral("000:") +
                                                 cell(phase, harmonics::kCurrentHeader[2]));
        EXPECT_NEAR(rms(curves.voltage_wave) / u, 1.0, 0.01) << phase;
        EXPECT_NEAR(rms(curves.current_wave) / i, 1.0, 0.01) << phase;
    }
}

struct FailureCase {
    const char* name;
    // Three consecutive numbers exhaust the three tries of one read. The lock is different: one
    // silent request is enough to end the run.
    std::vector<int> silent_requests;
    std::optional<std::int32_t> position;
    std::deque<bool> answers; // to the retry question
    QStringList shown;
    // Counts repeated tries and the release. In VoltageHarmonicsOfA, 2 for lock and page, 2 good
    // reads, 3 silent tries, 1 further request and the release make 9. In RetryThenSuccess the
    // total is 33 + 3, which shows that a retry goes on from the failed block instead of starting
    // again.
    int requests;
    // Stays 0 when the run ends at the lock or the page check, before a sheet has been touched.
    int refills; // of the charts: after success, or after sheets were emptied
};

class AcquisitionFailure : public Acquisition, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AcquisitionFailure, EndsCleanlyAndReleasesThePage) {
    const FailureCase& c = GetParam();
    for (int r : c.silent_requests)
        faults.at(r, test::silent());
    image.set_reported_position(c.position);
    prompt.answers = c.answers;
    HarmonicAcquisition* acquisition = make();
    QSignalSpy refill(acquisition, &HarmonicAcquisition::refill);
    // Read inside the finished handler, while the job certainly still exists, as test::run returns
    // nothing but success or failure. The -1 remains if finished never fires, so it can't be
    // mistaken for the 0 that means no sheet was left empty.
    int acquisition_emptied = -1;
    QObject::connect(acquisition, &platform::Job::finished, acquisition,
                     [&] { acquisition_emptied = acquisition->emptied_from(); });

    const bool ok = test::run(acquisition);
    EXPECT_EQ(prompt.shown, c.shown);
    EXPECT_EQ(faults.requests(), c.requests);
    EXPECT_EQ(image.page_register(), HarmonicAcquisition::kRelease) << "released on every path";
    EXPECT_EQ(refill.count(), c.refills);
    // A refill alone does not mean success, because a failure that emptied sheets also asks for
    // one; success needs emptied_from() to be 0 as well.
    EXPECT_EQ(ok, c.refills == 1 && acquisition_emptied == 0);
}

// Requests: 1 lock, 2 page; phase A 3..12 (H, H+2, H+18, H+118, W, W+4, four
// sample blocks), phase B 13..22, phase C 23..32, then the release.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcquisitionFailure,
    ::testing::Values(FailureCase{"LockFails", {1}, {}, {}, {"锁定0页数据失败！"}, 2, 0},
                      FailureCase{"Page3", {}, 3, {}, {"页面位置为第3页，请重新定位！"}, 3, 0},
                      FailureCase{"VoltageHarmonicsOfA",
                                  {5, 6, 7},
                                  {},
                                  {},
                                  {"召测谐波、波形数据:失败!"},
                                  2 + 2 + 3 + 1 + 1,
                                  1},
                      FailureCase{"CancelAtBFirstCurrentBlock",
                                  {21, 22, 23},
                                  {},
                                  {false},
                                  {"召测波形曲线，失败！"},
                                  23 + 1,
                                  1},
                      FailureCase{"RetryThenSuccess",
                                  {21, 22, 23},
                                  {},
                                  {true},
                                  {"召测波形曲线，失败！", "召测波形曲线:成功!"},
                                  33 + 3,
                                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// A second acquisition that fails at phase B: A holds the new values, B and
// C hold none (never the first acquisition's), and the failure is said.
TEST_F(Acquisition, AFailureEmptiesTheSheetsItDidNotFinish) {
    ASSERT_TRUE(acquire());
    // Phase C must hold values now, or finding it empty later would prove nothing.
    ASSERT_FALSE(cell(3, harmonics::kStandardCell).isEmpty());
    // Changed between the two runs so that a value left from the first can be told from a new one.
    image.set_float(harmonics::harmonic_block(1) + 2, 7.25f); // A's THDu changes meanwhile
    prompt.shown.clear();
    const int first = faults.requests();
    // Skips lock and page (2) and phase A (10) to reach phase B's third read. With 33 requests
    // already made, these are 48, 49 and 50, the three tries of that read.
    silence({first + 2 + 10 + 3, first + 2 + 10 + 4, first + 2 + 10 + 5}); // B's voltage harmonics
    HarmonicAcquisition* acquisition = make();
    int emptied = -1;
    QObject::connect(acquisition, &platform::Job::finished, acquisition,
                     [&] { emptied = acquisition->emptied_from(); });
    EXPECT_FALSE(test::run(acquisition));
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("召测谐波、波形数据:失败!")});
    // The number is the first emptied phase: 2 stands for B and the one after it.
    EXPECT_EQ(emptied, 2);
    EXPECT_EQ(cell(1, harmonics::kVoltageHeader[0]), QStringLiteral("7.25%")) << "A is new";
    for (int phase : {2, 3}) {
        EXPECT_TRUE(cell(phase, harmonics::kStandardCell).isEmpty()) << phase;
        EXPECT_TRUE(cell(phase, harmonics::kVoltageHeader[0]).isEmpty()) << phase;
        // Header cells become blank, but harmonic and sample cells keep their index and lose just
        // the number, as in a grid not yet filled.
        EXPECT_EQ(cell(phase, harmonics::harmonic_cell(false, 1)), QStringLiteral("01:   "));
        EXPECT_EQ(cell(phase, harmonics::sample_cell(true, 128)), QStringLiteral("128:   "));
    }
    EXPECT_EQ(image.page_register(), HarmonicAcquisition::kRelease);
}

TEST_F(Acquisition, ThdStandardAndMissingScaleFactors) {
    // 0 reads as IEC; 1 and the negative value both give CSA, so CSA is not tied to the value 1.
    struct Case {
        std::int32_t standard;
        const char* text;
    } cases[] = {{0, "IEC"}, {1, "CSA"}, {-1, "CSA"}};
    for (const Case& c : cases) {
        image.set_long(harmonics::harmonic_block(1), c.standard);
        ASSERT_TRUE(acquire());
        EXPECT_EQ(cell(1, harmonics::kStandardCell), QString::fromUtf8(c.text)) << c.standard;
    }

    // Phase A's coefficient read fails, its zero points are read: raw AD values in both channels.
    prompt.shown.clear();
    // Taken after the loop, whose three acquisitions have already moved the count on. Two requests
    // for lock and page and four harmonic reads come first, so the coefficients are request first
    // + 7, followed by its two repeats.
    const int first = faults.requests();
    silence({first + 7, first + 8, first + 9});
    ASSERT_TRUE(acquire());
    EXPECT_EQ(prompt.shown,
              (QStringList{"召测波形系数失败，将以AD值显示！", "召测波形曲线:成功!"}));
    const long w = harmonics::waveform_block(1);
    const auto raw_u = static_cast<std::int16_t>(image.page0(w + 6));
    const auto raw_i = static_cast<std::int16_t>(image.page0(w + 134));
    // The zero points were read, yet they must not be subtracted: without a scale factor the
    // sample is shown exactly as it came.
    EXPECT_EQ(cell(1, harmonics::sample_cell(false, 1)), harmonics::sample_text(false, 1, raw_u));
    EXPECT_EQ(cell(1, harmonics::sample_cell(true, 1)), harmonics::sample_text(true, 1, raw_i));
    EXPECT_EQ(cell(2, harmonics::sample_cell(false, 1)),
              harmonics::sample_text(false, 1, scaled_sample(2, false, 1)))
        << "phase B scaled again";
}

TEST_F(Acquisition, SecondAcquisitionDuringAWaitIsRefused) {
    // The delay is shorter than the 150 ms timeout, so request 4 is answered late but not
    // repeated, which keeps the total at 33. It leaves a gap in which the timer can start the
    // second acquisition.
    faults.at(4, meter::Fault{meter::FaultKind::Delay, 100});
    HarmonicAcquisition* first = make();
    first->start();
    // Starts as true so that the check below also fails if the timer never ran.
    bool second = true;
    QTimer::singleShot(30, [&] { second = test::run(make()); });
    EXPECT_TRUE(test::await(platform::ended(*first)));
    EXPECT_FALSE(second);
    EXPECT_EQ(faults.requests(), 33);
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("召测波形曲线:成功!")}) << "refused quietly";
}

TEST_F(Acquisition, AbortedMidwayStopsReadingAndStillReleasesThePage) {
    silence({5}); // phase A's voltage harmonics wait
    HarmonicAcquisition* acquisition = make();
    QSignalSpy refill(acquisition, &HarmonicAcquisition::refill);
    // Stopped while the meter leaves request 5 unanswered.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, acquisition, [&] {
        // Waits until request 5 has reached the meter; aborting earlier would test a different
        // point of the sequence.
        if (faults.requests() < 5) return;
        // Stopped before the abort so that a later tick cannot abort the job a second time.
        watch.stop();
        acquisition->abort();
    });
    watch.start();
    EXPECT_FALSE(test::run(acquisition));
    EXPECT_EQ(faults.requests(), 5 + 1) << "the waiting read, then only the release";
    EXPECT_EQ(image.page_register(), HarmonicAcquisition::kRelease);
    EXPECT_TRUE(prompt.shown.isEmpty()) << "nothing to tell a closed window";
    EXPECT_EQ(refill.count(), 0);
}

TEST_F(Acquisition, ExportWritesThreeSheetsWithTheirMergedCells) {
    ASSERT_TRUE(acquire());
    const QString path = dir.filePath(QStringLiteral("h.xlsx"));
    auto* exporter = new platform::WorkbookExport(
        app.jobs, prompt, app.clock,
        {QStringLiteral("谐波数据"), QStringLiteral("导出谐波数据成功！")}, shared, QString(),
        path);
    EXPECT_EQ(exporter->request().file_name, QStringLiteral("谐波数据(240301153005)"));
    ASSERT_TRUE(test::run(exporter));
    QString error;
    // 65 rows reach exactly to the last row of the grid, where current sample 128 stands.
    const QJsonArray sheets = test::read_xlsx(path, 65, &error);
    ASSERT_EQ(sheets.size(), 3) << error.toStdString();
    const QStringList titles{"A相谐波、波形", "B相谐波、波形", "C相谐波、波形"};
    for (int s = 0; s < 3; ++s) {
        const QJsonObject sheet = sheets[s].toObject();
        EXPECT_EQ(sheet["title"].toString(), titles[s]);
        QStringList merged;
        for (const auto& m : sheet["merged"].toArray())
            merged << m.toString();
        // Compared in this exact order, which is that of the text and not of the cells: "A12"
        // comes before "A1:" because '2' sorts before ':'.
        EXPECT_EQ(merged, (QStringList{"A12:A21", "A1:E1", "A2:A11", "B22:D22", "E22:G22"}));
        const QJsonArray rows = sheet["rows"].toArray();
        // Takes row and column counted from 1, as the workbook does, and turns them into JSON
        // indexes from 0. A cell is itself an array with its text first.
        auto at = [&](int r, int c) {
            return rows[r - 1].toArray()[c - 1].toArray()[0].toString();
        };
        EXPECT_EQ(at(1, 1), QStringLiteral("1~~50次谐波数据 %   "));
        EXPECT_EQ(at(2, 1), QString(QChar(u'A' + s)) + QStringLiteral("相电压谐波"));
        EXPECT_EQ(at(3, 2), QStringLiteral("01:100.00"));
        const Cell last = harmonics::sample_cell(true, 128);
        EXPECT_EQ(at(last.row, last.col), cell(s + 1, last));
    }
}

TEST(HarmonicLayout, CellsValuesAndReadBack) {
    // The lowest sample less the highest zero point is -65535, which does not fit in 16 bits, so
    // the subtraction must be done in a wider type. Times 0.01 it gives -655.35.
    EXPECT_DOUBLE_EQ(harmonics::waveform_value(-32768, true, 32767, 0.01f), -65535 * double(0.01f));
    EXPECT_EQ(
        harmonics::sample_text(false, 1, harmonics::waveform_value(-32768, true, 32767, 0.01f)),
        QStringLiteral("001:-655.35"));
    // With the flag false, the zero point 7 and the factor 2.0 are both ignored.
    EXPECT_EQ(harmonics::waveform_value(1234, false, 7, 2.0f), 1234);
    EXPECT_EQ(harmonics::sample_text(false, 1, 1234), QStringLiteral("001:1234.00"));
    EXPECT_EQ(harmonics::sample_text(true, 1, -56), QStringLiteral("001:-56.000"));

    // Six orders fill a row, starting at row 3, column 2: row = 3 + (n - 1) / 6 and column = 2 +
    // (n - 1) % 6. For order 50, 49 / 6 is 8 with remainder 1, hence row 11, column 3. Current
    // harmonics lie ten rows lower.
    const struct {
        int order;
        int row, col;
    } orders[] = {{1, 3, 2}, {6, 3, 7}, {7, 4, 2}, {49, 11, 2}, {50, 11, 3}};
    for (const auto& o : orders) {
        EXPECT_EQ(harmonics::harmonic_cell(false, o.order).row, o.row) << o.order;
        EXPECT_EQ(harmonics::harmonic_cell(false, o.order).col, o.col) << o.order;
        EXPECT_EQ(harmonics::harmonic_cell(true, o.order).row, o.row + 10) << o.order;
    }
    EXPECT_EQ(harmonics::sample_cell(true, 128).row, 65);
    EXPECT_EQ(harmonics::sample_cell(true, 128).col, 6);

    // The first three characters are dropped whatever they are, so "1:5.5" leaves ".5" and reads
    // as 0.5. Blank, non-numeric or empty text gives 0, which lets a grid of placeholders be read
    // as zeros.
    const struct {
        const char* text;
        double value;
    } reads[] = {{"01:100.00", 100}, {"01:   ", 0}, {"01:abc", 0},
                 {"1:5.5", 0.5},     {"", 0},       {"02:-1.5e1", -15}};
    for (const auto& r : reads)
        EXPECT_DOUBLE_EQ(harmonics::harmonic_value(QString::fromUtf8(r.text)), r.value) << r.text;
}

} // namespace
