// Every window closed in the middle of each of its operations: the window
// goes at once, its job winds down on its own without touching it or asking
// anything, and the line is free afterwards. Under the asan preset the same
// cases show that nothing is used after it was freed and nothing leaks.

#include "harmonics/harmonics_window.h"
#include "params/parameter_window.h"
#include "records/records_window.h"
#include "shell/main_window.h"
#include "support/meter_fixture.h"
#include "support/widgets.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace dpm;
using test::child;

namespace {

QPushButton* button(const QWidget& window, const char* name) {
    return child<QPushButton>(window, QString::fromLatin1(name));
}

// What a case needs of the test's world.
struct World {
    app::AppContext& app;
    test::ScriptedPrompt& prompt;
    meter::MeterImage& image;
    QString dir;
    QString file(const char* name) const { return dir + QLatin1Char('/') + QLatin1String(name); }
};

struct Case {
    const char* name;
    // Opens the window and starts the operation; the test closes the window
    // `close_after_ms` later, while request `slow_request` waits for its reply.
    std::function<QWidget*(World&)> start;
    int slow_request;
    int close_after_ms;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

QWidget* show(QWidget* window) {
    window->show();
    return window;
}

QWidget* main_window(World& f) {
    auto* window = new shell::MainWindow(f.app, f.file("para.vts"), {});
    window->load();
    link::LinkSettings s = f.app.line.settings();
    s.com_port = 1; // the settings' defaults aside: the test's meter
    f.app.line.set_settings(s);
    return show(window);
}

records::RecordsWindow* records_with_20000(World& f) {
    auto* window = new records::RecordsWindow(f.app);
    for (int n = 1; n <= 20000; ++n) {
        records::Record r;
        r.phases = {std::vector<float>(26, static_cast<float>(n)), std::vector<float>(26, 2),
                    std::vector<float>(26, 3)};
        window->table().put(n, std::move(r));
    }
    window->table().set_row_count(4 * 20000);
    show(window);
    return window;
}

const Case kCases[] = {
    {"main window, one poll",
     [](World& f) {
         QWidget* w = main_window(f);
         button(*w, "Command1_0")->click();
         return w;
     },
     4, 100},
    {"main window, periodic polling",
     [](World& f) {
         QWidget* w = main_window(f);
         child<QCheckBox>(*w, QStringLiteral("Check1"))->setChecked(true);
         button(*w, "Command1_0")->click();
         return w;
     },
     9, 400},
    {"main window, export",
     [](World& f) {
         QWidget* w = main_window(f);
         f.prompt.save_answers.push_back(f.file("history.xlsx"));
         button(*w, "Command1_1")->click();
         return w;
     },
     0, 0},
    {"harmonics window, acquisition",
     [](World& f) {
         QWidget* w = show(new harmonics::HarmonicsWindow(f.app));
         button(*w, "Command1")->click();
         return w;
     },
     5, 100},
    {"harmonics window, export",
     [](World& f) {
         QWidget* w = show(new harmonics::HarmonicsWindow(f.app));
         f.prompt.save_answers.push_back(f.file("harmonics.xlsx"));
         button(*w, "Command3")->click();
         return w;
     },
     0, 0},
    {"parameter window, identification",
     [](World& f) {
         QWidget* w = show(new params::ParameterWindow(f.app));
         button(*w, "CurtButton1_0")->click();
         return w;
     },
     3, 100},
    {"parameter window, read",
     [](World& f) {
         QWidget* w = show(new params::ParameterWindow(f.app));
         button(*w, "CurtButton1_0")->click();
         return w;
     },
     12, 100},
    {"parameter window, write",
     [](World& f) {
         auto* w = new params::ParameterWindow(f.app);
         const auto& map = params::parameter_map();
         w->form().apply_preset(params::Preset::All);
         for (std::size_t r = 0; r < map.size(); ++r)
             if (map[r].fields[0].kind == params::ParamKind::List) w->form().choose(r, 0, 0);
         show(w);
         button(*w, "CurtButton1_1")->click();
         return static_cast<QWidget*>(w);
     },
     4, 100},
    {"records window, download",
     [](World& f) {
         f.image.set_records({30, 424, -1});
         QWidget* w = show(new records::RecordsWindow(f.app));
         button(*w, "Command1_0")->click();
         return w;
     },
     4, 100},
    {"records window, export of 20,000 records",
     [](World& f) {
         QWidget* w = records_with_20000(f);
         f.prompt.save_answers.push_back(f.file("records.xlsx"));
         button(*w, "Command1_2")->click();
         return w;
     },
     0, 0},
};

class ClosingWindows : public test::MeterFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ClosingWindows, TheJobWindsDownWithoutItsWindow) {
    const Case& c = GetParam();
    if (c.slow_request > 0) faults.at(c.slow_request, meter::Fault{meter::FaultKind::Delay, 300});
    World world{app, prompt, image, dir.path()};
    const QPointer<QWidget> window = c.start(world);
    ASSERT_TRUE(window);
    ASSERT_GT(app.jobs.running(), 0) << "the operation runs";
    QStringList shown_at_close;
    QTimer::singleShot(c.close_after_ms, [&] {
        shown_at_close = prompt.shown;
        window->close();      // a tool window refuses while its job runs; the main window saves
        delete window.data(); // and goes all the same when the program ends
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    ASSERT_TRUE(test::settle(app)) << "a job did not end without its window";
    EXPECT_FALSE(app.line.busy());
    EXPECT_EQ(prompt.shown, shown_at_close) << "nothing shown for a closed window";
    // Counted as sent: the meter counts a request only once its frame has
    // ended, so one that left just before the close may be counted later.
    const int requests = app.traffic.since_start().requests;
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return app.traffic.since_start().requests != requests; }, 200))
        << "nothing is sent afterwards";
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingWindows, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

} // namespace
