// The interface in each language: in English no control of any window shows
// Chinese (a text that does not go through the translation would), and in
// Chinese the texts are those the tool is written in.

#include "diagnostics/diagnostics_window.h"
#include "harmonics/harmonics_window.h"
#include "params/parameter_window.h"
#include "platform/language.h"
#include "platform/workbook.h"
#include "platform/xlsx_export.h"
#include "records/records_window.h"
#include "shell/main_window.h"
#include "support/meter_fixture.h"
#include "support/widgets.h"
#include "support/xlsx_reader.h"
#include "ui/progress_dialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

using namespace dpm;
using platform::Language;
using test::child;

namespace {

// One character in these ranges is enough: CJK punctuation, the unified ideographs or the
// full-width forms. "A相电压(V):" counts because of 相 alone, and so would a lone full-width colon
// (U+FF1A), while "Read data" does not.
bool is_chinese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303f) || (u >= 0x4e00 && u <= 0x9fff) ||
            (u >= 0xff00 && u <= 0xffef))
            return true;
    }
    return false;
}

// Every text a window shows, each with the control it is on.
class Texts {
public:
    // findChildren goes down through all levels, hidden controls included, but leaves out the
    // root, which is therefore taken on its own. Only the root's window title is entered.
    void take(const QWidget& root) {
        add(root, root.windowTitle());
        for (const QWidget* w : root.findChildren<QWidget*>())
            take_one(*w);
        take_one(root);
    }
    QStringList chinese() const {
        QStringList found;
        for (const auto& [where, text] : texts_) {
            // The journal's file name is the same in every language.
            QString shown = text;
            shown.remove(QStringLiteral("数据日志"));
            // Judged on the shortened copy, so other Chinese beside the file name is still found,
            // but reported with the whole text.
            if (is_chinese(shown)) found << where + QStringLiteral(": ") + text;
        }
        return found;
    }
    // Compares whole texts: "Read data:" would not count as "Read data".
    bool has(const QString& text) const {
        return std::any_of(texts_.begin(), texts_.end(),
                           [&](const auto& t) { return t.second == text; });
    }
    std::size_t size() const { return texts_.size(); }

    // Empty texts are dropped here, so callers can pass whatever a getter returns and size()
    // counts only real texts, repeats included.
    void add(const QObject& on, const QString& text) {
        if (!text.isEmpty())
            texts_.emplace_back(QString::fromLatin1(on.metaObject()->className()) +
                                    QLatin1Char('#') + on.objectName(),
                                text);
    }

private:
    // Each kind of control keeps its text behind a different getter, so the casts are tried one
    // after another. A kind not named here gives only its tool tip and status tip.
    void take_one(const QWidget& w) {
        add(w, w.toolTip());
        add(w, w.statusTip());
        if (const auto* b = qobject_cast<const QAbstractButton*>(&w)) add(w, b->text());
        if (const auto* l = qobject_cast<const QLabel*>(&w)) add(w, l->text());
        if (const auto* g = qobject_cast<const QGroupBox*>(&w)) add(w, g->title());
        if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
            add(w, e->text());
            add(w, e->placeholderText());
        }
        if (const auto* p = qobject_cast<const QProgressBar*>(&w)) add(w, p->text());
        if (const auto* c = qobject_cast<const QComboBox*>(&w))
            for (int i = 0; i < c->count(); ++i) {
                add(w, c->itemText(i));
                add(w, c->itemData(i, Qt::ToolTipRole).toString());
            }
        if (const auto* t = qobject_cast<const QTabBar*>(&w))
            for (int i = 0; i < t->count(); ++i) {
                add(w, t->tabText(i));
                add(w, t->tabToolTip(i));
            }
        // A table's header views are item views on the same model, so its texts can be entered
        // more than once.
        if (const auto* v = qobject_cast<const QAbstractItemView*>(&w)) take_model(w, v->model());
        // QCustomPlot's getters are not const.
        if (auto* plot = qobject_cast<QCustomPlot*>(const_cast<QWidget*>(&w))) take_plot(*plot);
    }
    void take_model(const QWidget& w, const QAbstractItemModel* m) {
        if (!m) return;
        // Limits the walk of a long table: 1,000 rows in 3 columns give at most 3 headers and 3 x
        // 200 x 2 = 1,200 cell texts. Rows past the 200th are not looked at.
        const int rows = std::min(m->rowCount(), 200);
        for (int c = 0; c < m->columnCount(); ++c) {
            add(w, m->headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < rows; ++r)
                for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                    add(w, m->index(r, c).data(role).toString());
        }
    }
    // The plot paints these texts itself; they are not child widgets, so findChildren does not
    // reach them. elements(true) also goes into nested layouts to find the titles.
    void take_plot(QCustomPlot& plot) {
        for (const QCPAxisRect* rect : plot.axisRects())
            for (const QCPAxis* axis : rect->axes())
                add(plot, axis->label());
        for (int i = 0; i < plot.plottableCount(); ++i)
            add(plot, plot.plottable(i)->name());
        for (int i = 0; i < plot.itemCount(); ++i)
            if (const auto* text = qobject_cast<const QCPItemText*>(plot.item(i)))
                add(plot, text->text());
        for (const QCPLayoutElement* e : plot.plotLayout()->elements(true))
            if (const auto* title = qobject_cast<const QCPTextElement*>(e))
                add(plot, title->text());
    }

    std::vector<std::pair<QString, QString>> texts_;
};

// The fixture sets no language: each test installs its own before calling all_windows, since a
// text fetched while a window is built does not change by itself later.
class InterfaceLanguage : public test::MeterFixture {
protected:
    // Every window of the tool, opened from the main window after a poll,
    // each after a read of its own where it has one.
    Texts all_windows() {
        Texts texts;
        QTemporaryDir dir;
        shell::MainWindow window(app, dir.filePath(QStringLiteral("para.vts")),
                                 shell::MainWindowOptions{true});
        window.load();
        window.show();
        // Set after load(), so that COM1, the test's meter, is in force whatever load() put in the
        // settings.
        configure([](link::LinkSettings& s) { s.com_port = 1; });
        child<QPushButton>(window, QStringLiteral("Command1_0"))->click();
        // The poll runs in the event loop; texts taken before it has ended would miss what it
        // fills in.
        EXPECT_TRUE(test::settle(app));
        texts.take(window);
        texts.add(window, window.frm_press().message());

        auto* parameters = new params::ParameterWindow(app, &window);
        window.open_window(parameters);
        parameters->button(0)->click();
        // Needed before close() as well: a tool window refuses to close while its job runs.
        EXPECT_TRUE(test::settle(app));
        texts.take(*parameters);
        parameters->close();

        auto* harmonics = new harmonics::HarmonicsWindow(app, &window);
        window.open_window(harmonics);
        harmonics->acquire();
        EXPECT_TRUE(test::settle(app));
        texts.take(*harmonics);
        harmonics->close();

        auto* records = new records::RecordsWindow(app, &window);
        window.open_window(records);
        texts.take(*records);
        records->close();
        EXPECT_TRUE(test::settle(app));

        window.show_diagnostics();
        window.show_traffic_monitor();
        EXPECT_TRUE(test::settle(app));
        // No pointer to these two windows is at hand, so they are looked up among the top-level
        // widgets. Hidden ones are passed over, and the main window was taken above.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != &window) texts.take(*w);
        window.close();
        // Jobs must have ended before the return destroys the window and then its directory.
        EXPECT_TRUE(test::settle(app));
        return texts;
    }
};

TEST_F(InterfaceLanguage, InEnglishNoControlShowsChinese) {
    platform::Translations translations;
    ASSERT_TRUE(translations.use(Language::English, Language::Chinese,
                                 QCoreApplication::applicationDirPath()));
    const Texts texts = all_windows();
    // A walk that found nothing would pass the check for Chinese below, so the number of texts is
    // checked first.
    EXPECT_GT(texts.size(), 300u) << "the windows were walked";
    EXPECT_TRUE(texts.has(QStringLiteral("Read data")));
    const QStringList chinese = texts.chinese();
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(QLatin1Char('\n')).toStdString();
    QStringList messages;
    // Messages go to the scripted prompt and not to a widget, so the walk does not see them.
    for (const QString& m : prompt.shown)
        if (is_chinese(m)) messages << m;
    EXPECT_TRUE(messages.isEmpty())
        << "messages are translated too: " << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(InterfaceLanguage, InChineseTheTextsAreAsWritten) {
    platform::Translations translations;
    ASSERT_TRUE(translations.use(Language::Chinese, Language::Chinese,
                                 QCoreApplication::applicationDirPath()));
    const Texts texts = all_windows();
    EXPECT_TRUE(texts.has(QStringLiteral("召测数据")));
    EXPECT_TRUE(texts.has(QStringLiteral("A相电压(V):")));
    EXPECT_FALSE(texts.has(QStringLiteral("Read data")));
}

// Files are exchanged between sites: an English interface exports Chinese
// sheet names and labels unless English exports are asked for; values stay.
TEST(Language, ExportsAreChineseUnlessAskedOtherwise) {
    QTemporaryDir dir;
    platform::Workbook book;
    const int sheet = book.add_sheet(QStringLiteral("A相数据"));
    book.set_text(sheet, 1, 1, QStringLiteral("A相电压(V):"));
    book.set_text(sheet, 1, 2, QStringLiteral("230.5"));
    struct Case {
        Language interface, exports;
        bool chinese;
    };
    // The first and last cases differ only in the export language and give opposite results; the
    // last two differ only in the interface language and agree. So the export language alone
    // decides.
    for (const Case& c : {Case{Language::English, Language::Chinese, true},
                          Case{Language::Chinese, Language::English, false},
                          Case{Language::English, Language::English, false}}) {
        platform::Translations translations;
        ASSERT_TRUE(
            translations.use(c.interface, c.exports, QCoreApplication::applicationDirPath()));
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        ASSERT_TRUE(platform::write_xlsx(book, path));
        QString error;
        const QJsonArray sheets = test::read_xlsx(path, 1, &error);
        ASSERT_EQ(sheets.size(), 1) << error.toStdString();
        const QString title = sheets[0][QStringLiteral("title")].toString();
        // Each cell is a pair of value and number format, so row[0][0] is the label from column 1
        // and row[1][0] the value from column 2.
        const QJsonArray row = sheets[0][QStringLiteral("rows")][0].toArray();
        const QString label = row[0][0].toString();
        EXPECT_EQ(is_chinese(title), c.chinese) << title.toStdString();
        EXPECT_EQ(is_chinese(label), c.chinese) << label.toStdString();
        if (c.chinese) EXPECT_EQ(title, QStringLiteral("A相数据"));
        // toString() gives an empty string for a JSON number, so this also requires the value to
        // be stored as text.
        EXPECT_EQ(row[1][0].toString(), QStringLiteral("230.5"));
    }
}

TEST(Language, ChosenByTheSystemOrByName) {
    struct Case {
        QStringList ui_languages;
        Language expected;
    };
    // The list is in order of preference, and languages the tool lacks are passed over: de-DE,
    // en-US gives English, while zh-CN, en-US gives Chinese. With nothing usable, as for an empty
    // list, C, or de-DE alone, Chinese is expected.
    for (const Case& c :
         {Case{{}, Language::Chinese}, Case{{"C"}, Language::Chinese},
          Case{{"zh-CN", "en-US"}, Language::Chinese}, Case{{"en-GB", "en"}, Language::English},
          Case{{"de-DE", "en-US"}, Language::English}, Case{{"de-DE"}, Language::Chinese}})
        EXPECT_EQ(platform::preferred_language(c.ui_languages), c.expected)
            << c.ui_languages.join(',').toStdString();
    EXPECT_EQ(platform::parse_language(QStringLiteral("en_US")), Language::English);
    EXPECT_EQ(platform::parse_language(QStringLiteral("zh")), Language::Chinese);
    // A language code is wanted, with or without a region: "english" is refused although it starts
    // with "en". Unlike the choice by the system's list, an unknown name gives no result instead
    // of Chinese.
    EXPECT_EQ(platform::parse_language(QStringLiteral("english")), std::nullopt);
    EXPECT_EQ(platform::parse_language(QStringLiteral("fr")), std::nullopt);
}

} // namespace
