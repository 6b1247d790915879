// The records window's download against the virtual meter: pages, blocks,
// record slots, checksums, the questions, Stop, a window gone, resuming.

#include "platform/number_format.h"
#include "records/record_download.h"
#include "support/meter_fixture.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace dpm;
using records::RecordDownload;
using records::RecordTable;

namespace {

// Runs RecordDownload against a simulated meter and checks three traces of it: the rows in the
// table, the messages the operator saw and the number of requests sent. A test sets the meter's
// records, places faults on chosen requests, lets a download run to its end and then compares. The
// order of requests is what the fault numbers rest on: a lock and a page information for the
// record count, then for each page walked a lock, an information and its blocks, which makes the
// first block request 5 and the second request 6. The layout tests need no meter and call the
// decoding functions directly.
class Download : public test::MeterFixture {
protected:
    void SetUp() override { MeterFixture::SetUp(); }
    static link::EngineOptions options(int timeout_ms = 150) {
        // Starts from the download's own options, so the tests keep its real retry rules and
        // change just the time-out, which is short so that silent requests fail soon.
        link::EngineOptions o = RecordDownload::engine_options();
        o.timeout_ms = timeout_ms;
        return o;
    }
    RecordDownload* make(int first = 0, int timeout_ms = 150) {
        return new RecordDownload(app, shared, first, options(timeout_ms));
    }
    // False covers more than failures: a question answered with Cancel, Stop, and a run that ended
    // with fewer records than the meter claimed.
    bool call_jl(int first = 0) { return test::run(make(first)); }
    void set_baud(int baud) {
        configure([baud](link::LinkSettings& s) { s.baud = baud; });
    }
    void records(int count, int size, int bad = -1) { image.set_records({count, size, bad}); }
    // A float of record `index` (0-based) as the meter stores it.
    float stored(int index, int byte) const {
        // The most significant byte comes first: 43 66 00 00 is 0x43660000, which is 230.0. The
        // first byte is widened before the shift, as a set top bit would otherwise move into the
        // sign of an int. memcpy then takes the bits over without converting the value.
        const auto bytes = image.record_bytes(index);
        const std::uint32_t w = (std::uint32_t{bytes[byte]} << 24) | (bytes[byte + 1] << 16) |
                                (bytes[byte + 2] << 8) | bytes[byte + 3];
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    bool summary_shown() const {
        return !prompt.shown.isEmpty() &&
               prompt.shown.last().startsWith(QStringLiteral("召测数据："));
    }

    // The download holds this pointer too. The reference below is bound to its content, so shared
    // has to be declared first, and table must not be used once a test has let shared go.
    std::shared_ptr<RecordTable> shared = std::make_shared<RecordTable>();
    RecordTable& table = *shared;
};

TEST_F(Download, RecordsOfEveryLayoutReachTheTable) {
    struct Case {
        const char* name;
        int count, size;
        // The last page is read for its count divided by the records in a block, plus one: 10
        // compact records at 3 a block take 3 + 1 = 4 blocks, and 3 records take 2. Eighty full
        // records fill 75 blocks on page 1 and take 5 + 1 on page 2.
        int requests; // lock, page info, then per page its lock, its info and its blocks
    } cases[] = {
        {"no records: the first block is still read", 0, 424, 5},
        {"three compact records: one more block before the count ends it", 3, 424, 6},
        {"ten compact records", 10, 424, 8},
        // One record a block: the block after the last record is read too.
        {"eighty full records over two pages", 80, 1732, 2 + 2 + 75 + 2 + 6},
    };
    set_baud(115200); // every case within a minute: no question
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records(c.count, c.size);
        table.clear();
        prompt.shown.clear();
        // The counter runs on through the cases, so each one compares the difference.
        const int before = faults.requests();
        EXPECT_TRUE(call_jl());
        EXPECT_EQ(faults.requests() - before, c.requests);
        ASSERT_TRUE(summary_shown());
        EXPECT_TRUE(
            prompt.shown.last().startsWith(QStringLiteral("召测数据：%1条,耗时:").arg(c.count)));
        EXPECT_EQ(table.records(), c.count);
        EXPECT_EQ(table.row_count(), 4 * c.count);
        if (c.count == 0) continue;
        const int last = c.count - 1;
        // The distance in bytes between one row's values and the next row's. At 4 bytes a value,
        // 104 bytes are 26 values in columns 2 to 27 and 540 bytes are 135 in columns 2 to 136, so
        // columns 28 and 137 are the first ones past the layout.
        const int group = c.size == 424 ? 104 : 540;
        EXPECT_EQ(table.text(4 * c.count - 3, 1), QStringLiteral("A"));
        EXPECT_EQ(table.text(4 * c.count, 1), QStringLiteral("Σ"));
        EXPECT_DOUBLE_EQ(*table.number(4 * c.count - 1, 2),
                         std::round(double(stored(last, 2 * group)) * 1000) / 1000);
        EXPECT_EQ(table.text(4 * c.count - 2, 3),
                  platform::format_number(stored(last, group + 4), QStringLiteral("######0.000")));
        EXPECT_FALSE(table.number(4 * c.count - 3, c.size == 424 ? 28 : 137))
            << "beyond the layout";
    }
}

TEST(RecordLayout, SizeChoosesBlocksAndPageCount) {
    // A compact block of 636 registers is 1272 bytes, three records of 424. A full one of 866
    // registers is 1732 bytes, one record. Size 300 is read in compact blocks, yet its pages are
    // counted by 75.
    const struct {
        int size;
        bool full;
        int block_registers, per_block, per_page_counted;
    } cases[] = {{424, false, 636, 3, 309},
                 {300, false, 636, 3, 75},
                 {1732, true, 866, 1, 75},
                 {500, true, 866, 1, 75}};
    for (const auto& c : cases) {
        const records::Layout l = records::layout_for(c.size);
        EXPECT_EQ(l.full, c.full) << c.size;
        EXPECT_EQ(l.block_registers, c.block_registers) << c.size;
        EXPECT_EQ(l.records_per_block, c.per_block) << c.size;
        EXPECT_EQ(records::records_per_page_for_count(c.size), c.per_page_counted) << c.size;
    }
    // Block 102, counted from 0, starts at 6 + 102 x 636 = 64878 and ends at 65513. One more block
    // would pass 65535, so a page holds 103 blocks, or 309 records.
    EXPECT_EQ(records::layout_for(424).first_register(102) + 636 - 1, 6 + 103 * 636 - 1);
    // A count that just fills a page already leads on to the next: 309 / 309 is 1, while 308 / 309
    // is 0.
    EXPECT_EQ(records::last_page_index(309, 424), 1);
    EXPECT_EQ(records::last_page_index(308, 424), 0);
    EXPECT_EQ(records::last_page_index(80, 300), 1) << "compact blocks, pages counted by 75";
}

TEST(RecordLayout, SlotBeyondTheReplyIsRefusedWithItsReason) {
    const records::Layout l = records::layout_for(424);
    // Three bytes of header, one whole record and 100 bytes of a second, so that the second slot
    // starts inside the reply but ends outside it.
    const link::Bytes reply(3 + 424 + 100, 0);
    EXPECT_TRUE(records::decode_slot(reply, 3, l));
    const auto beyond = records::decode_slot(reply, 3 + 424, l);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), "record beyond the received bytes");
    // A position so far out that adding the record's size wraps around (found by fuzzing).
    const auto far = records::decode_slot(reply, SIZE_MAX - 1, l);
    // SIZE_MAX - 1 + 424 wraps to 422, which is less than the reply's 527 bytes, so comparing that
    // sum with the size would let the position through.
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error(), "record beyond the received bytes");
}

TEST_F(Download, BadChecksumShowsAQuestionMarkAndTheValues) {
    // The last argument is the index of the damaged record, counted from 0: index 1 is the second
    // record, rows 5 to 8, and its mark replaces the Σ in row 8.
    records(5, 424, 1);
    EXPECT_TRUE(call_jl());
    EXPECT_EQ(table.text(8, 1), QStringLiteral("?"));
    EXPECT_EQ(table.text(4, 1), QStringLiteral("Σ"));
    EXPECT_TRUE(table.number(8, 2));
}

TEST_F(Download, EstimateQuestionAndItsTexts) {
    const struct {
        double seconds;
        const char* text;
    } texts[] = {{60, ""},
                 {883.33, "通讯将耗时：约14.72分钟,确定吗？"},
                 {180416.67, "通讯将耗时：约50小时6.95分钟,确定吗？"},
                 {3600, "通讯将耗时：约1小时0分钟,确定吗？"}};
    for (const auto& t : texts)
        EXPECT_EQ(RecordDownload::estimate_question(t.seconds), QString::fromUtf8(t.text))
            << t.seconds;

    records(2000, 424); // 2000 x 424 x 10 / 9600 = 883 s
    // No answer is queued here, and the question then counts as declined. The two requests sent by
    // then are the ones that fetched the record count.
    EXPECT_FALSE(call_jl()) << "Cancel";
    EXPECT_EQ(prompt.shown, QStringList{QStringLiteral("通讯将耗时：约14.72分钟,确定吗？")});
    EXPECT_EQ(faults.requests(), 2) << "no block read";

    prompt.shown.clear();
    records(3, 424); // a second or so: nothing asked
    EXPECT_TRUE(call_jl());
    EXPECT_TRUE(summary_shown());
    EXPECT_EQ(prompt.shown.size(), 1);
}

TEST_F(Download, NoPortNumberSaysWhyAndSendsNothing) {
    configure([](link::LinkSettings& s) { s.com_port = 0; });
    EXPECT_FALSE(call_jl());
    EXPECT_EQ(prompt.shown,
              QStringList{QStringLiteral("通讯端口无效（COM0），无法召测数据记录！")});
    EXPECT_EQ(faults.requests(), 0);
}

TEST_F(Download, FailuresEndTheDownloadWithTheirMessage) {
    struct Case {
        const char* name;
        // A silent page information or block is sent three times before it is given up, hence 2,
        // 3, 4 and 6, 7, 8. A lock is not repeated: one silent request ends the download. Request
        // 6 is the second block, so the first block's 3 records are already in the table.
        std::vector<int> silent_requests;
        std::optional<int> position;
        std::deque<bool> answers;
        QStringList shown;
        bool ok;
        int records;
    } cases[] = {
        {"lock fails", {1}, {}, {}, {"锁定1页数据失败！"}, false, 0},
        {"another page", {}, 2, {}, {"页面位置为第2页，请重新定位！"}, false, 0},
        {"page info unreadable",
         {2, 3, 4},
         {},
         {},
         {"召测页面信息失败！\n\r页面位置为第0页，请重新定位！"},
         false,
         0},
        {"cancel at the retry", {6, 7, 8}, {}, {false}, {"召测数据记录，失败！"}, false, 3},
        {"retry then success", {6, 7, 8}, {}, {true}, {"召测数据记录，失败！"}, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records(10, 424);
        table.clear();
        faults.clear();
        prompt.shown.clear();
        const int before = faults.requests();
        for (int r : c.silent_requests)
            faults.at(before + r, test::silent());
        image.set_reported_position(c.position);
        prompt.answers = c.answers;
        EXPECT_EQ(call_jl(), c.ok);
        QStringList shown = prompt.shown;
        if (c.ok) shown.removeLast(); // the summary
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(table.records(), c.records);
        image.set_reported_position({});
    }
}

TEST_F(Download, StopDuringABlockDecodesItAndReadsNoMore) {
    records(30, 424);
    faults.at(6, meter::Fault{meter::FaultKind::Delay, 200}); // the second block
    RecordDownload* download = make(0, 1000);
    // At 100 ms the reply to request 6, held back for 200 ms, is still awaited, and the time-out
    // of 1000 ms is far off. The 6 records are the two blocks of three.
    QTimer::singleShot(100, download, [download] { download->stop(); }); // "停止"
    EXPECT_FALSE(test::run(download));
    EXPECT_EQ(table.records(), 6) << "the block being read is decoded";
    EXPECT_EQ(faults.requests(), 6) << "the next block is not read";
    EXPECT_FALSE(summary_shown());
    EXPECT_EQ(table.row_count(), 4 * 6) << "the table shows what was read";
}

// The summary names the records walked, even when page 2's information
// claims one more than page 1's did; the difference is said after it.
TEST_F(Download, TheSummaryCountsWhatWasDownloaded) {
    records(310, 424);
    // At 9600 baud 310 records would take about 137 s and bring up the question; at this rate they
    // take about 11 s.
    set_baud(115200);
    RecordDownload* download = make();
    QObject::connect(download, &RecordDownload::record_decoded, download, [this](int n) {
        // 309 records fill page 1, so the count changes after page 1's information was read and
        // before page 2's is.
        if (n == 309) image.set_records({311, 424, -1}); // before page 2 is selected
    });
    EXPECT_FALSE(test::run(download)) << "not what the meter claimed";
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_TRUE(prompt.shown[0].startsWith(QStringLiteral("召测数据：310条,")))
        << prompt.shown[0].toStdString();
    EXPECT_EQ(prompt.shown[1], QStringLiteral("第2页的记录数为311条，与第1页的310条不一致！"));
    EXPECT_EQ(table.records(), 310);
}

// Over TCP the line's baud rate says nothing of the time: the question comes
// from the first block's pace instead.
TEST_F(Download, OverTcpTheEstimateComesFromTheFirstBlock) {
    use_tcp();
    set_baud(1200); // would make 2,000 compact records about two hours
    records(2000, 424);
    faults.at(5, meter::Fault{meter::FaultKind::Delay, 100}); // 667 blocks at 0.1 s: > 60 s
    EXPECT_FALSE(call_jl()) << "Cancel";
    ASSERT_EQ(prompt.shown.size(), 1u);
    const QString asked = prompt.shown[0];
    // 667 blocks at 0.1 s are 66.7 s, about 1.11 minutes. The digits after the point depend on the
    // measured time, so they are not compared.
    EXPECT_TRUE(asked.startsWith(QStringLiteral("通讯将耗时：约1."))) << asked.toStdString();
    EXPECT_EQ(faults.requests(), 5) << "asked after the first block";
    EXPECT_EQ(table.records(), 3);

    prompt.shown.clear();
    records(30, 424); // ten blocks: no question
    EXPECT_TRUE(call_jl());
    EXPECT_EQ(prompt.shown.size(), 1u);
}

// Through a gateway that translates to Modbus TCP: the full records' blocks of
// 866 registers, longer than a standard Modbus TCP frame, arrive whole.
TEST_F(Download, OverAModbusTcpGatewayFullRecordsArriveWhole) {
    use_tcp(link::TcpProtocol::ModbusTcp);
    records(4, 1732);
    EXPECT_TRUE(call_jl());
    ASSERT_TRUE(summary_shown()) << prompt.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(table.records(), 4);
    const int group = 540;
    EXPECT_DOUBLE_EQ(*table.number(4 * 4 - 1, 2),
                     std::round(double(stored(3, 2 * group)) * 1000) / 1000);
    EXPECT_EQ(table.text(4 * 4 - 2, 3),
              platform::format_number(stored(3, group + 4), QStringLiteral("######0.000")));
}

// A gateway that closes the connection in the middle: the block is read again
// over a new connection, nothing is asked, every record arrives.
TEST_F(Download, ATcpPeerThatClosesMidwayIsReconnectedAndTheBlockReadAgain) {
    use_tcp();
    records(30, 424);
    RecordDownload* download = make(0, 1000);
    bool dropped = false;
    QObject::connect(download, &RecordDownload::record_decoded, download, [&](int n) {
        // The flag limits the drop to one. It happens after the second block is decoded, so the
        // request for the third meets the closed connection.
        if (n == 6 && !dropped) {
            dropped = true;
            server->drop_tcp_clients();
        }
    });
    EXPECT_TRUE(test::run(download));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(table.records(), 30);
    ASSERT_EQ(prompt.shown.size(), 1) << prompt.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(summary_shown());
}

// The meter loses its power in the middle of the download and comes back on
// the same link, its page register at 0; the operator answers "重试". The
// block is read again only once its page is selected and its information is
// that of the records being read; a meter whose memory or page is another
// now ends the download with what was read before.
struct Restart {
    const char* name;
    test::Via via;
    meter::RecordMemory after; // the memory of the meter that comes back
    bool page_stuck;           // it no longer selects a page
    const char* stop;          // the message that ends the download; empty: it completes
    // It comes back while the link is being connected again, before anybody is asked.
    bool back_at_once = false;
};
void PrintTo(const Restart& r, std::ostream* os) {
    *os << r.name;
}

class MeterRestart : public Download, public ::testing::WithParamInterface<Restart> {
protected:
    // Record n (from 1) as the meter stores it: phase A and the total, with a good checksum.
    ::testing::AssertionResult as_stored(int n) const {
        const records::Record& r = table.record(n);
        if (!r.checksum_ok || table.text(4 * n, 1) != QStringLiteral("Σ"))
            return ::testing::AssertionFailure() << "record " << n << " marked bad";
        for (int i = 0; i < records::kCoreQuantities; ++i) {
            const float phase = stored(n - 1, 4 * i);
            const float total = stored(n - 1, 312 + 4 * i);
            if (r.phases[0][static_cast<std::size_t>(i)] != phase ||
                r.total[static_cast<std::size_t>(i)] != total)
                return ::testing::AssertionFailure()
                       << "record " << n << " quantity " << i << ": " << r.phases[0][i] << "/"
                       << r.total[i] << " where the meter holds " << phase << "/" << total;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(MeterRestart, ARetriedBlockIsReadOnlyFromThePageOfTheRecords) {
    const Restart& c = GetParam();
    if (c.via == test::Via::Tcp) use_tcp();
    set_baud(115200);
    records(300, 424);
    RecordDownload* download = make(0, 300);
    const auto back = [&] {
        power_on(c.after);
        if (c.page_stuck) {
            image.set_stuck(0);
            image.set_stuck(1);
        }
    };
    QObject::connect(download, &RecordDownload::record_decoded, download, [&](int n) {
        if (n != 75) return;
        power_off(); // while records 76 to 78 are asked for
        if (c.back_at_once) QTimer::singleShot(500, download, back);
    });
    const QString question = QStringLiteral("召测数据记录，失败！");
    prompt.on_shown = [&](const QString& text) {
        if (text == question && !server) back();
    };
    prompt.answers = {true}; // "重试", once
    const bool completed = test::run(download);
    QStringList expected;
    if (!c.back_at_once) expected << question;
    expected << QString::fromUtf8(QByteArray(c.stop).isEmpty() ? "召测数据：300条," : c.stop);
    const std::string shown = prompt.shown.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(prompt.shown.size(), expected.size()) << shown;
    EXPECT_EQ(prompt.shown.mid(0, expected.size() - 1), expected.mid(0, expected.size() - 1))
        << shown;
    if (QByteArray(c.stop).isEmpty()) {
        EXPECT_TRUE(completed);
        EXPECT_TRUE(prompt.shown.last().startsWith(expected.last())) << shown;
        EXPECT_EQ(table.records(), 300);
    } else {
        EXPECT_FALSE(completed);
        EXPECT_EQ(prompt.shown.last(), expected.last()) << shown;
        EXPECT_EQ(table.records(), 75) << "what was read before the meter went";
        EXPECT_EQ(table.row_count(), 4 * 75);
    }
    image = meter::MeterImage(meter::RecordMemory{300, 424, -1}); // the records as first read
    for (int n = 1; n <= table.records(); ++n)
        ASSERT_TRUE(as_stored(n));
}

INSTANTIATE_TEST_SUITE_P(
    Download, MeterRestart,
    ::testing::Values(
        Restart{"serial", test::Via::Serial, {300, 424, -1}, false, ""},
        Restart{"tcp", test::Via::Tcp, {300, 424, -1}, false, ""},
        Restart{
            "tcp_back_before_anybody_is_asked", test::Via::Tcp, {300, 424, -1}, false, "", true},
        Restart{"serial_memory_changed",
                test::Via::Serial,
                {120, 424, -1},
                false,
                "仪表记录已改变：现为120条（记录长度424字节），召测开始时为300条（424字节）！"},
        Restart{"tcp_other_record_size",
                test::Via::Tcp,
                {300, 1732, -1},
                false,
                "仪表记录已改变：现为300条（记录长度1732字节），召测开始时为300条（424字节）！"},
        Restart{"serial_page_not_selected",
                test::Via::Serial,
                {300, 424, -1},
                true,
                "页面位置为第0页，请重新定位！"}),
    [](const ::testing::TestParamInfo<Restart>& info) { return std::string(info.param.name); });

TEST_F(Download, WindowGoneDuringABlockEndsItAtOnceAndTheTableLivesOn) {
    records(30, 424);
    faults.at(6, test::silent());
    const QPointer<RecordDownload> download = make(0, 1000);
    download->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return faults.requests() == 6; }, 900));
    QTest::qWait(50);
    download->abort(); // its window closed and let go of the table
    shared.reset();
    // 50 ms and at most 900 ms after request 6 was seen stay under its time-out of 1000 ms, so the
    // end can come from abort alone. The pointer turns null when the download has been deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.isNull(); }, 900))
        << "ended before its time-out";
    EXPECT_FALSE(app.line.busy());
    EXPECT_EQ(faults.requests(), 6);
    EXPECT_TRUE(prompt.shown.isEmpty()) << "no question, no summary for a closed window";
}

TEST_F(Download, MoreRecordsThanTheTableHoldsStopCleanlyAndSaySo) {
    records(10, 424);
    // Five is no multiple of three: the limit falls inside the second block, whose third record
    // has to be left out.
    auto small = std::make_shared<RecordTable>(5);
    EXPECT_FALSE(test::run(new RecordDownload(app, small, 0, options())))
        << "not every record the meter holds";
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0], QStringLiteral("记录表最多容纳5条记录，已保留前5条！"));
    EXPECT_EQ(small->records(), 5);
    EXPECT_EQ(small->row_count(), 20);
}

TEST_F(Download, ResumeStartsAtTheFirstMissingRecord) {
    records(400, 424); // two pages: 309 + 91
    set_baud(115200);
    // Index 305 lies in block 101, which holds 303 to 305, so reading starts in the middle of that
    // block and its first two records are passed over.
    EXPECT_TRUE(call_jl(305));
    EXPECT_EQ(table.records(), 400);
    EXPECT_TRUE(table.number(4 * 305, 2) == std::nullopt || table.record(305).phases[0].empty())
        << "records before the first one were not read";
    EXPECT_DOUBLE_EQ(*table.number(4 * 306 - 3, 2),
                     std::round(double(stored(305, 0)) * 1000) / 1000);
    EXPECT_DOUBLE_EQ(*table.number(4 * 400 - 3, 2),
                     std::round(double(stored(399, 0)) * 1000) / 1000);
    // Lock and info of page 1 (the count), again before its blocks 101 and
    // 102, then lock and info of page 2 and its 31 blocks (91 records).
    EXPECT_EQ(faults.requests(), 2 + 2 + 2 + 2 + 31);
}

} // namespace
