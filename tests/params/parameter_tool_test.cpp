// The parameter window's read and write against the virtual meter: the map,
// the failure counter and its question, the summaries, the identification,
// and the page a write goes to.

#include "link/frame.h"
#include "params/parameter_tool.h"
#include "support/meter_fixture.h"

#include <QTimer>

using namespace dpm;
using params::ParameterForm;
using params::ParameterTool;
using params::ParamKind;
using params::Preset;

namespace {

// Formats a frame as upper-case hex pairs parted by blanks, the form the expected frames below are
// written in; no bytes give an empty string.
QString hex(const link::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()))
        .toHex(' ')
        .toUpper();
}

// The form outlives the jobs: every read() and write() of a test works on the same one, so what an
// earlier job read or a test typed is still there for the next. Tests that need a known state set
// the ticks and values themselves.
class Parameters : public test::MeterFixture {
protected:
    void SetUp() override { MeterFixture::SetUp(); }
    // Takes the tool's own options and changes the timeout alone, so the retry behaviour under
    // test stays the real one. A silent request costs 100 ms per attempt, and a delay fault has to
    // stay below that if the request is to succeed.
    static link::EngineOptions options() {
        link::EngineOptions o = ParameterTool::engine_options();
        o.timeout_ms = 100;
        return o;
    }
    bool read() {
        return test::run(new ParameterTool(app, form, ParameterTool::Action::Read, options()));
    }
    bool write() {
        auto* job = new ParameterTool(app, form, ParameterTool::Action::Write, options());
        QObject::connect(job, &platform::Job::finished, job,
                         [this, job] { fail_count = job->fail_count(); });
        return test::run(job);
    }
    // Position in the map of the row with this number.
    static std::size_t at(int row) {
        // Row numbers have gaps, so they can't index the map or the form: row 12 sits at position
        // 3 and row 54 at 24. The form's setters take the position.
        const auto& map = params::parameter_map();
        for (std::size_t k = 0; k < map.size(); ++k)
            if (map[k].row == row) return k;
        // Marks the test as failed but lets it run on with position 0, so later mismatches after
        // this message are only its consequence.
        ADD_FAILURE() << "no row " << row;
        return 0;
    }
    // The preset clears all ticks first; ticking before it would lose the tick. Values and their
    // entered state are left to the caller.
    void only(int row) {
        tool->apply_preset(Preset::None);
        tool->set_selected(at(row), true);
    }
    // The operator enters every field: the first entry of each list, the
    // texts and flags as they stand.
    void enter_every_row() {
        // Setting a field to what it already shows still counts as an entry, and that makes the
        // field eligible for a write. Without this a write on a fresh form would send nothing.
        const auto& map = params::parameter_map();
        for (std::size_t r = 0; r < map.size(); ++r)
            for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
                const params::FieldState s = tool->rows()[r].fields[f];
                switch (map[r].fields[f].kind) {
                case ParamKind::List:
                    tool->choose(r, f, 0);
                    break;
                case ParamKind::Flag:
                    tool->set_flag(r, f, s.flag);
                    break;
                default:
                    tool->type(r, f, s.text);
                }
            }
    }
    std::shared_ptr<ParameterForm> form = std::make_shared<ParameterForm>();
    // Points into the object held by form, so it must stay declared after it: members are
    // initialised in order of declaration.
    ParameterForm* tool = form.get();
    int fail_count = 0; // of the last write
};

TEST_F(Parameters, MapHasThirtyRowsInWalkOrderWithTheirRegisters) {
    const auto& map = params::parameter_map();
    ASSERT_EQ(map.size(), 30u);
    QList<int> rows;
    for (const auto& r : map)
        rows << r.row;
    EXPECT_EQ(rows, (QList<int>{0,  1,  2,  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                24, 25, 31, 32, 38, 39, 49, 50, 53, 54, 55, 56, 57, 58, 59}));
    EXPECT_EQ(map[at(12)].fields[0].reg, 64);
    EXPECT_EQ(map[at(25)].fields[0].reg, 90);
    EXPECT_EQ(map[at(59)].fields[0].reg, 182);
    EXPECT_EQ(map[at(2)].fields[2].reg, 172);
    EXPECT_FALSE(map[at(57)].checked);
    EXPECT_EQ(hex(*link::read_request(1, 64, 2)), QStringLiteral("01 03 00 40 00 02 C5 DF"));
}

// Before a read the form holds no value at all: no list entry, no text, no
// enable state that anyone read or entered.
TEST_F(Parameters, BeforeAReadNoControlHoldsAValue) {
    const auto& map = params::parameter_map();
    for (std::size_t r = 0; r < map.size(); ++r)
        for (std::size_t f = 0; f < map[r].fields.size(); ++f) {
            const params::FieldState& s = tool->rows()[r].fields[f];
            SCOPED_TRACE(map[r].caption.toStdString() + " field " + std::to_string(f));
            EXPECT_EQ(s.index, -1);
            EXPECT_EQ(s.text, QString());
            EXPECT_EQ(s.flag, 0);
            EXPECT_FALSE(s.known);
        }
}

// No ticks is a success with its own message, unlike ticked rows that hold nothing to send, which
// make the write fail. In both cases even the page select is left out.
TEST_F(Parameters, NothingTickedSendsNothingAndSucceeds) {
    tool->apply_preset(Preset::None);
    EXPECT_TRUE(write());
    EXPECT_EQ(faults.requests(), 0);
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("成功!")});
    EXPECT_FALSE(tool->status_visible());
}

// Only a value read from this meter or entered by the operator is written;
// the other ticked rows are named, and with nothing to write nothing is sent.
TEST_F(Parameters, AWriteSendsOnlyValuesReadOrEntered) {
    std::vector<std::uint16_t> before;
    for (long reg = 0; reg < 200; ++reg)
        before.push_back(image.page0(reg));

    // Opened and "设置" at once: the preset texts are not the meter's values.
    EXPECT_FALSE(write());
    EXPECT_EQ(faults.requests(), 0) << "not even the page select";
    ASSERT_EQ(prompt.shown.size(), 1u);
    // The count is 29 and not 30 because row 57 is unticked at opening. Only the start is
    // compared, as the captions of the remaining rows follow the first one.
    EXPECT_TRUE(prompt.shown[0].startsWith(QStringLiteral("设置参数：29个参数未设置!\n"
                                                          "未召测也未输入，未设置：电压报警、")))
        << prompt.shown[0].toStdString();
    for (long reg = 0; reg < 200; ++reg)
        EXPECT_EQ(image.page0(reg), before[static_cast<std::size_t>(reg)]) << reg;

    // One row entered, one alarm row half entered: the entered row alone goes out.
    prompt.shown.clear();
    tool->apply_preset(Preset::None);
    tool->set_selected(at(39), true);
    tool->type(at(39), 0, QStringLiteral("7"));
    tool->set_selected(at(1), true);
    tool->type(at(1), 1, QStringLiteral("6.0")); // its limit, not its enable nor lower limit
    // Row 1 has three fields and one was entered. The row is held back whole, so it adds one to
    // the count of unset rows and no request.
    EXPECT_FALSE(write());
    EXPECT_EQ(faults.requests(), 2) << "the page select and row 39";
    // Row 39 starts at register 118 and its value is 32 bits with the high word first, so a small
    // number such as 7 lands in 119.
    EXPECT_EQ(image.page0(119), 7);
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("设置参数：1个参数未设置!\n"
                                                       "未召测也未输入，未设置：电流报警")});

    // After a read whose row 12 failed: the rows read go out, row 12 does not.
    faults.clear();
    // A read sends the page select, three identification requests and the nine alarm fields, 13 in
    // all, so requests 14 to 16 are the three attempts at row 12. The offset is added to the
    // requests already counted.
    for (int r : {14, 15, 16})
        faults.at(faults.requests() + r, test::silent());
    EXPECT_FALSE(read());
    prompt.shown.clear();
    tool->apply_preset(Preset::All);
    const int first = faults.requests();
    EXPECT_FALSE(write());
    // One page select, then one request per field: three alarm rows of three fields and 27 rows of
    // one make 36, less the one of row 12.
    EXPECT_EQ(faults.requests() - first, 1 + 36 - 1) << "every field but row 12's";
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("设置参数：1个参数未设置!\n"
                                                       "未召测也未输入，未设置：电压电流倍率")});
    tool->choose(at(12), 0, 1); // entered now
    tool->apply_preset(Preset::None);
    tool->set_selected(at(12), true);
    prompt.shown.clear();
    EXPECT_TRUE(write());
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("成功!")});
}

TEST_F(Parameters, SilentMeterReadSaysOnlyThatThePageCannotBeSelected) {
    // Far more requests are silenced than the one expected, so that a retry or a read going on
    // regardless would show in the request count and not be answered by chance.
    for (int r = 1; r <= 40; ++r)
        faults.at(r, test::silent());
    EXPECT_FALSE(read());
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("锁定0页数据失败！")});
    EXPECT_EQ(faults.requests(), 1);
}

// The question comes while the failure count stands at 5 or at 11. A success doesn't reset the
// count, so in the second case the sixth write is answered, the count is still 5 and the question
// returns. In the closing message failures are fields but unset ones are rows. Eleven fields reach
// into row 13, the fifth row, which leaves 30 - 5 = 25; six fields fill rows 0 and 1, which leaves
// 28.
TEST_F(Parameters, FailedWritesAskToContinueAtFiveAndEleven) {
    struct Case {
        const char* name;
        int silent_writes;        // the first N writes after the page select get no answer
        std::deque<bool> answers; // to the question
        QStringList shown;
        int requests;
    } cases[] = {
        {"all silent: OK at 5, Cancel at 11",
         36,
         {true, false},
         {"通讯失败：5次,继续吗？", "通讯失败：11次,继续吗？",
          "设置参数：已取消，11个参数失败，25个参数未设置!"},
         1 + 11},
        {"answers again after five: OK, then asked again before the seventh",
         5,
         {true, false},
         {"通讯失败：5次,继续吗？", "通讯失败：5次,继续吗？",
          "设置参数：已取消，5个参数失败，28个参数未设置!"},
         1 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faults.clear();
        prompt.shown.clear();
        const int first = faults.requests();
        // Request first + 1 is the page select and must be answered, or the write would end before
        // any field. The faults therefore begin at first + 2.
        for (int r = 1; r <= c.silent_writes; ++r)
            faults.at(first + 1 + r, test::silent());
        tool->apply_preset(Preset::All);
        // Every field has to count as entered, or rows would be skipped as never read and the
        // numbers in the table would not hold.
        enter_every_row();
        prompt.answers = c.answers;
        EXPECT_FALSE(write());
        EXPECT_EQ(prompt.shown, c.shown);
        EXPECT_EQ(faults.requests() - first, c.requests);
        EXPECT_EQ(tool->status(), QStringLiteral("设置：已处理 30条参数！"))
            << "the loop still walks and counts every ticked row";
    }
}

// For a list the position of the entry is what goes out: the entry chosen for row 54 is sent as 1,
// the one for row 53 as 3. Row 14 goes out as a float, the other rows as 32-bit integers.
TEST_F(Parameters, RequestBytesAndValuesOfSingleRows) {
    struct Case {
        int row;
        QString input;
        int reg;
        const char* request;
    } cases[] = {
        {54, "开", 154, "01 10 00 9A 00 02 04 00 00 00 01 BB 7C"},
        {14, "1.25", 68, nullptr},
        {39, "3", 118, nullptr},
        {53, "单相三线", 146, nullptr},
    };
    for (const Case& c : cases) {
        only(c.row);
        const auto& spec = params::parameter_map()[at(c.row)].fields[0];
        if (spec.kind == ParamKind::List)
            tool->choose(at(c.row), 0, static_cast<int>(spec.entries.indexOf(c.input)));
        else
            tool->type(at(c.row), 0, c.input);
        prompt.shown.clear();
        ASSERT_TRUE(write()) << c.row;
        const link::Bytes tx = last_request();
        if (c.request) {
            EXPECT_EQ(hex(tx), QString::fromLatin1(c.request));
        }
        EXPECT_EQ(int(tx[3]), c.reg) << "register low byte";
        // In the write frame bytes 0 and 1 are device and function, 2-3 the register, 4-5 the
        // register count, 6 the byte count, and 7-10 the value, followed by the CRC. 1.25 as a
        // big-endian float is 3F A0 00 00.
        const QString value = hex(link::Bytes(tx.begin() + 7, tx.begin() + 11));
        const char* expected = c.row == 14   ? "3F A0 00 00"
                               : c.row == 54 ? "00 00 00 01"
                                             : "00 00 00 03";
        EXPECT_EQ(value, QString::fromLatin1(expected)) << c.row;
    }
}

// Whole-number rows round a half to the even neighbour: 12.5 gives 12, 13.5 gives 14. A number at
// the start of the text counts and the rest is dropped, blanks around it don't matter, and empty
// text or text without a number is sent as 0, not refused.
TEST_F(Parameters, TextsBecomeTheValuesAWriteSends) {
    const struct {
        int row;
        const char* text;
        double sent;
    } cases[] = {{39, "12.5", 12}, {39, "13.5", 14}, {39, "", 0},         {14, "7.5abc", 7.5},
                 {14, "abc", 0},   {55, " 4 ", 4},   {14, "-2.25", -2.25}};
    for (const auto& c : cases) {
        only(c.row);
        tool->type(at(c.row), 0, QString::fromUtf8(c.text));
        ASSERT_TRUE(write()) << c.text;
        const int reg = params::parameter_map()[at(c.row)].fields[0].reg;
        // Non-decimal values are put together from two registers, high word first. The decimals
        // used are exact in binary, so the comparison needs no tolerance.
        const double stored =
            params::parameter_map()[at(c.row)].fields[0].kind == ParamKind::Decimal
                ? image.get_float(reg)
                : (image.page0(reg) << 16 | image.page0(reg + 1));
        EXPECT_DOUBLE_EQ(stored, c.sent) << c.text;
    }
    EXPECT_EQ(params::decimal_text(100), QStringLiteral("100.0"));
    EXPECT_EQ(params::decimal_text(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(params::decimal_text(2.25), QStringLiteral("2.25"));
    EXPECT_EQ(params::decimal_text(0), QStringLiteral("0.0"));
}

TEST_F(Parameters, ReadFillsEveryControlAndCountsTwoFailures) {
    image.set_long(156, 2); // voltage alarm enable greyed
    image.set_float(68, 2.25f);
    // Requests: 1 page select, 2-4 identification, then 5.. the fields in map order:
    // alarm rows 3 x 3 fields (5-13), row 12 at 14, row 13 at 15, row 14 (68) at 16.
    for (int r : {14, 15, 16, 17, 18, 19})
        faults.at(r, test::silent()); // rows 12 and 13 fail after three attempts each
    EXPECT_FALSE(read());
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("召测参数：2个参数失败!")});
    EXPECT_EQ(tool->status(), QStringLiteral("召测：已处理 30条参数！"));
    EXPECT_EQ(tool->rows()[at(0)].fields[0].flag, 2);
    EXPECT_EQ(tool->rows()[at(0)].fields[1].text, QStringLiteral("250.0"));
    // A list whose read failed shows its first entry, yet that is no value of the meter: a write
    // still leaves such a row out until the operator chooses.
    EXPECT_EQ(tool->rows()[at(12)].fields[0].index, 0) << "failed: 0";
    EXPECT_EQ(tool->rows()[at(14)].fields[0].text, QStringLiteral("2.25"));
    EXPECT_EQ(tool->rows()[at(32)].fields[0].text, QStringLiteral("1秒"));
    EXPECT_EQ(tool->rows()[at(59)].fields[0].text, QStringLiteral("2"));
    EXPECT_EQ(tool->identification(),
              QStringLiteral("仪表型号:DPM-3A  软件版本:V2.15   硬件版本:H1.03   "));
}

TEST_F(Parameters, ValuesAControlCannotTakeStopTheRead) {
    const struct {
        long reg;
        std::int32_t value;
        const char* message;
        int kept_row;       // read before the stop: keeps its new value (1 or 2)
        const char* status; // how far the read got, still shown after it
    } cases[] = {{146, 5, "无效的属性值：设置线制： 5", 50, "召测：已处理 23条参数！"},
                 {104, -2, "无效的属性值：数据更新  间隔时间： -2", 31, "召测：已处理 18条参数！"},
                 {162, 3, "无效的属性值：电流报警 3", 0, "召测：已处理 1条参数！"}};
    for (const auto& c : cases) {
        prompt.shown.clear();
        image.set_long(c.reg, c.value);
        image.set_long(140, 1);
        image.set_long(102, 2);
        image.set_long(156, 1);
        EXPECT_FALSE(read());
        EXPECT_EQ(prompt.shown, QStringList{QString::fromUtf8(c.message)});
        EXPECT_FALSE(tool->busy());
        EXPECT_TRUE(tool->status_visible()) << c.message;
        EXPECT_EQ(tool->status(), QString::fromUtf8(c.status));
        const params::FieldState& kept = tool->rows()[at(c.kept_row)].fields[0];
        EXPECT_EQ(c.kept_row == 0 ? kept.flag : kept.index, c.kept_row == 50   ? 1
                                                            : c.kept_row == 31 ? 2
                                                                               : 1)
            << c.message;
        image.set_long(c.reg, 0);
    }
}

// The status line of a stopped read stays with how far it got until an
// action completes: a read that cannot select the page leaves it, and a
// completed one (read or write) hides it.
TEST_F(Parameters, AStoppedReadsStatusLineStaysUntilAnActionCompletes) {
    const QString stopped = QStringLiteral("召测：已处理 23条参数！");
    for (const ParameterTool::Action completing :
         {ParameterTool::Action::Read, ParameterTool::Action::Write}) {
        image.set_long(146, 5);
        EXPECT_FALSE(read());
        faults.at(faults.requests() + 1, test::silent()); // the page select
        prompt.shown.clear();
        EXPECT_FALSE(read());
        EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("锁定0页数据失败！")});
        EXPECT_TRUE(tool->status_visible());
        EXPECT_EQ(tool->status(), stopped);

        image.set_long(146, 0);
        tool->apply_preset(Preset::None);
        EXPECT_TRUE(completing == ParameterTool::Action::Read ? read() : write());
        EXPECT_FALSE(tool->status_visible());
    }
}

TEST_F(Parameters, IdentificationItemsThatFailStayEmpty) {
    auto engine = make_engine(options());
    // Three registers from register 2 hold six characters, and two blanks are appended. A failed
    // item gives just those two blanks.
    EXPECT_EQ(test::await(params::para_call(*engine, 2)), QStringLiteral("DPM-3A  "));
    EXPECT_EQ(hex(last_request()), QStringLiteral("01 03 00 02 00 03 A4 0B"));
    const int next = faults.requests() + 1;
    faults.at(next, test::silent());
    faults.at(next + 1, meter::Fault{meter::FaultKind::BadCrc, 0});
    EXPECT_EQ(test::await(params::para_call(*engine, 5)), QStringLiteral("  "))
        << "silent, no retry";
    EXPECT_EQ(test::await(params::para_call(*engine, 8)), QStringLiteral("  ")) << "wrong CRC";
    EXPECT_EQ(faults.requests(), next + 1);
    // Overwrites registers 2 and 3 with the bytes 'A', 'B', 0, 'C'; register 4 still holds "3A".
    // The zero byte appears as the four visible characters \x00 and doesn't cut the text short.
    image.set_long(2, 0x41420043);
    EXPECT_EQ(test::await(params::para_call(*engine, 2)), QStringLiteral("AB\\x00C3A  "))
        << "a zero byte shown";

    // In a read they count as no failure.
    faults.clear();
    // Request 1 is the page select, so 2 is the first identification item. The read still ends in
    // success.
    faults.at(faults.requests() + 2, test::silent());
    EXPECT_TRUE(read());
    EXPECT_EQ(prompt.shown.last(), QStringLiteral("成功!"));
}

TEST_F(Parameters, AWriteGoesToPageZeroWhereverTheMeterStands) {
    // After a records download the meter stands on a record page.
    ASSERT_TRUE(test::await(make_engine()->lock_set(2)));
    only(54);
    tool->choose(at(54), 0, 1);
    const int before = faults.requests();
    ASSERT_TRUE(write());
    EXPECT_EQ(faults.requests(), before + 2) << "the page select, then the row";
    EXPECT_EQ(image.page_register(), 0);
    const auto& entries = app.traffic.entries();
    QStringList requests;
    // The log also holds frames that are not requests, so they are filtered out before the last
    // two are compared: page 0 written to register 0, then row 54.
    for (const auto& e : entries)
        if (e.kind == link::FrameKind::Request) requests << hex(e.bytes);
    EXPECT_EQ(requests.mid(requests.size() - 2),
              (QStringList{hex(*link::write_request(1, 0, link::put_long(0))),
                           QStringLiteral("01 10 00 9A 00 02 04 00 00 00 01 BB 7C")}));
    EXPECT_EQ(image.page0(155), 1);
}

TEST_F(Parameters, AWriteSendsWhatTheControlsHeldWhenItWasStarted) {
    tool->apply_preset(Preset::None);
    tool->set_selected(at(39), true);
    tool->type(at(39), 0, QStringLiteral("3"));
    tool->set_selected(at(53), true);
    tool->choose(at(53), 0, 2);
    // Request 1 is the page select. The 50 ms delay stays below the 100 ms timeout, so the write
    // succeeds, and the change at 20 ms falls while row 39 waits and row 53 has not been sent.
    faults.at(faults.requests() + 2, meter::Fault{meter::FaultKind::Delay, 50}); // row 39's write
    QTimer::singleShot(20, [this] {
        // The operator types on while the write runs.
        tool->type(at(53), 0, QStringLiteral("abc")); // no list entry any more
        tool->type(at(39), 0, QStringLiteral("9"));
    });
    // Row 53 is the telling one: its control no longer holds a list entry when its turn comes, yet
    // entry 2 arrives, so the values were taken at the start.
    EXPECT_TRUE(write());
    EXPECT_EQ(image.page0(119), 3);
    EXPECT_EQ(image.page0(147), 2);
}

} // namespace
