// The poll store against its files: records come back in order with their
// own times across reopening, each output keeps its own position, the cap
// drops the oldest and counts them, and a store cut short or spoilt on disk
// gives back what can be trusted and nothing else, never garbage.

#include "agent/poll_record_codec.h"
#include "agent/poll_store.h"
#include "agent/store_folder.h"
#include "agent/store_records.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <map>
#include <memory>

#include <sys/stat.h>

using namespace dpm;
using agent::PollRecord;
using agent::PollStore;
using agent::PollStoreOptions;

namespace {

// The store lives in a subfolder of a fresh temporary folder made for each test. A test reopens
// the same files by letting one store go and calling open() again; files are edited by hand only
// between two such stores.
class PollStoreTest : public ::testing::Test {
protected:
    QString folder() const { return dir_.path() + QStringLiteral("/store"); }

    // The default segment of 8 MiB is far larger than the polls of the tests that use it, so there
    // the whole store is the one file segment_path(0). Tests about cutting or dropping pass sizes
    // in KiB instead. A failure is noted with EXPECT and gives null, since gtest's ASSERT needs a
    // function that returns void.
    std::unique_ptr<PollStore> open(std::vector<QString> outputs = {QStringLiteral("mqtt")},
                                    qint64 cap = qint64{256} << 20,
                                    qint64 segment = qint64{8} << 20) {
        auto s = PollStore::open({folder(), std::move(outputs), cap, segment});
        EXPECT_TRUE(s.ok()) << qPrintable(s.ok() ? QString() : s.error());
        return s ? std::move(*s) : nullptr;
    }

    // Polls from..to (made from their seq), then on the disk.
    static void append(PollStore& s, std::uint64_t from, std::uint64_t to) {
        // The store hands out the seqs itself, so from must be the next one it will give; a
        // mismatch ends the helper at once, because the poll's contents are made from the seq.
        for (std::uint64_t seq = from; seq <= to; ++seq) {
            const auto got =
                s.append(test::time_for(seq), test::meter_for(seq), test::samples_for(seq));
            ASSERT_TRUE(got.ok());
            ASSERT_EQ(*got, seq);
        }
        // Records are offered to outputs once they are on the disk, so without this flush a
        // pending() right after would come back empty.
        ASSERT_TRUE(s.flush().ok());
    }

    static std::vector<PollRecord> pending(PollStore& s,
                                           const QString& output = QStringLiteral("mqtt")) {
        // The limit is far above what any test appends, so this is the whole backlog of the
        // output.
        auto got = s.pending(output, 1'000'000);
        EXPECT_TRUE(got.ok());
        return got ? std::move(*got) : std::vector<PollRecord>{};
    }

    // The seqs of the records, each checked to be the poll made for it.
    static std::vector<std::uint64_t> seqs(const std::vector<PollRecord>& records) {
        std::vector<std::uint64_t> out;
        for (const PollRecord& r : records) {
            // The seq is kept even when the contents are wrong, so the caller's comparison of seqs
            // still says which records came back.
            EXPECT_TRUE(test::is_poll_for(r)) << "record " << r.seq << " is not the poll appended";
            out.push_back(r.seq);
        }
        return out;
    }

    // Both ends are included; with from above to the result is empty.
    static std::vector<std::uint64_t> range(std::uint64_t from, std::uint64_t to) {
        std::vector<std::uint64_t> out;
        for (std::uint64_t s = from; s <= to; ++s)
            out.push_back(s);
        return out;
    }

    QStringList segment_files() const {
        // The seq in a file's name is padded with zeros to 20 digits, so order by name is order by
        // seq: the first file is the oldest, the last the newest.
        return QDir(folder()).entryList({QStringLiteral("polls-v*.seg")}, QDir::Files, QDir::Name);
    }
    QString segment_path(int k) const {
        return folder() + QLatin1Char('/') + segment_files().at(k);
    }

    // Where each record of a segment file starts, and the file's end.
    static std::vector<qsizetype> record_offsets(const QByteArray& file) {
        // Three records give four offsets: the starts of records 0, 1 and 2, then the end of the
        // last one. The walk stops at the first bytes that don't decode, which at the end of a
        // whole file is the empty rest.
        std::vector<qsizetype> at{static_cast<qsizetype>(agent::kSegmentHeaderSize)};
        for (;;) {
            const auto rest =
                std::span(reinterpret_cast<const std::uint8_t*>(file.constData()) + at.back(),
                          static_cast<std::size_t>(file.size() - at.back()));
            const auto d = agent::decode_record(rest, nullptr);
            if (d.status != agent::RecordStatus::ok) return at;
            at.push_back(at.back() + static_cast<qsizetype>(d.size));
        }
    }

    static QByteArray read_file(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static void write_file(const QString& path, const QByteArray& bytes) {
        // Truncate matters when the new contents are shorter: otherwise the tail of the old file
        // would stay behind them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Removes the folder with the fixture, after the stores local to a test's body are gone.
    QTemporaryDir dir_;
};

TEST_F(PollStoreTest, RecordsComeBackInOrderWithTheirTimesAcrossReopening) {
    {
        // The block closes the store at its end, which frees the folder for the next open().
        auto s = open();
        append(*s, 1, 250);
        auto first = s->pending(QStringLiteral("mqtt"), 100);
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(seqs(*first), range(1, 100));
        // Offered again until acknowledged.
        EXPECT_EQ(seqs(pending(*s)).front(), 1u);
        // An acknowledgement names a seq and covers all up to it, so one call takes the 100
        // records of the batch.
        ASSERT_TRUE(s->acknowledge(QStringLiteral("mqtt"), 100).ok());
    }
    {
        auto s = open();
        EXPECT_EQ(seqs(pending(*s)), range(101, 250));
        ASSERT_TRUE(s->acknowledge(QStringLiteral("mqtt"), 250).ok());
        EXPECT_FALSE(s->has_pending(QStringLiteral("mqtt")));
    }
    auto s = open();
    EXPECT_TRUE(pending(*s).empty());
    // Nothing is pending, so the 250 must come from what is on the disk, not from the backlog.
    EXPECT_EQ(s->last_seq(), 250u);
    append(*s, 251, 251); // numbering goes on, also when every record was taken
    EXPECT_EQ(seqs(pending(*s)), range(251, 251));
    EXPECT_EQ(s->dropped(), 0u);
    EXPECT_EQ(s->lost_to_corruption(), 0u);
}

TEST_F(PollStoreTest, RecordsAreOfferedOnceOnTheDiskOneSyncForTheAppendsOfAPass) {
    auto s = open();
    // The spy has to be there before the appends. The event loop doesn't run until wait() below,
    // so all ten appends belong to one pass and share one signal.
    QSignalSpy durable(s.get(), &PollStore::appended);
    for (std::uint64_t seq = 1; seq <= 10; ++seq)
        ASSERT_TRUE(
            s->append(test::time_for(seq), test::meter_for(seq), test::samples_for(seq)).ok());
    EXPECT_FALSE(s->has_pending(QStringLiteral("mqtt")));
    EXPECT_TRUE(pending(*s).empty());
    ASSERT_TRUE(durable.wait(5000));
    EXPECT_EQ(durable.count(), 1);
    EXPECT_EQ(s->durable_seq(), 10u);
    EXPECT_EQ(seqs(pending(*s)), range(1, 10));
}

TEST_F(PollStoreTest, ASegmentGoesOnlyOnceEveryOutputTookIt) {
    const QString a = QStringLiteral("mqtt"), b = QStringLiteral("influx");
    // At about 16 records to a segment of 8 KiB, 100 polls fill six or seven files and stay under
    // the cap of 64 KiB, so no segment goes for lack of room.
    auto s = open({a, b}, 64 << 10, 8 << 10);
    append(*s, 1, 100);
    const qsizetype segments = segment_files().size();
    ASSERT_GT(segments, 4);
    ASSERT_TRUE(s->acknowledge(a, 100).ok());
    EXPECT_EQ(segment_files().size(), segments);
    EXPECT_TRUE(pending(*s, a).empty());
    EXPECT_EQ(seqs(pending(*s, b)), range(1, 100));
    // The positions are now 100 and 60, and the lower one decides. Segments that end at or before
    // 60 go; the one holding 61 stays whole, though part of it was taken.
    ASSERT_TRUE(s->acknowledge(b, 60).ok());
    EXPECT_LT(segment_files().size(), segments);
    EXPECT_EQ(seqs(pending(*s, b)), range(61, 100));
    ASSERT_TRUE(s->acknowledge(b, 100).ok());
    EXPECT_EQ(segment_files().size(), 1); // the one appended to stays
    // The old store must go first: in a plain assignment open() would run while the old one still
    // holds the folder, and be refused.
    s.reset();
    // A new output takes the polls from its first day on, not the backlog of the others.
    s = open({a, b, QStringLiteral("new")});
    append(*s, 101, 102);
    EXPECT_EQ(seqs(pending(*s, QStringLiteral("new"))), range(101, 102));
}

TEST_F(PollStoreTest, AtTheCapTheOldestGoAndAreCounted) {
    const QString slow = QStringLiteral("slow"), quick = QStringLiteral("quick");
    const qint64 cap = 64 << 10;
    auto s = open({slow, quick}, cap, 8 << 10);
    // One output keeps up and the other takes nothing, so a record dropped is a loss for the slow
    // one alone. The cap is checked after each append, not just at the end.
    for (std::uint64_t seq = 1; seq <= 1000; ++seq) {
        append(*s, seq, seq);
        ASSERT_TRUE(s->acknowledge(quick, seq).ok());
        ASSERT_LE(s->size_bytes(), cap);
    }
    const std::vector<std::uint64_t> kept = seqs(pending(*s, slow));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept, range(kept.front(), 1000)); // the newest, without a gap
    // At about 16 records to 8 KiB, a cap of 64 KiB holds some 128 records, so the first one kept
    // should be near 873; 800 leaves room for varying sizes and for whole segments going at a
    // time.
    EXPECT_GT(kept.front(), 800u);
    // Seqs start at 1, so with 873 as the first one kept, 872 were dropped.
    EXPECT_EQ(s->dropped(), kept.front() - 1);
    EXPECT_EQ(s->dropped(slow), kept.front() - 1);
    EXPECT_EQ(s->dropped(quick), 0u);
    s.reset();
    s = open({slow, quick}, cap, 8 << 10);
    EXPECT_EQ(seqs(pending(*s, slow)), kept);
}

TEST_F(PollStoreTest, ARecordCutShortAtTheEndIsCutOffAtEveryByte) {
    {
        auto s = open();
        append(*s, 1, 4);
    }
    const qsizetype good = read_file(segment_path(0)).size();
    {
        auto s = open();
        append(*s, 5, 5);
    }
    const QByteArray whole = read_file(segment_path(0));
    ASSERT_GT(whole.size(), good);
    // The first cut is exactly at the end of record 4, where nothing is torn; the last leaves out
    // a single byte of record 5.
    for (qsizetype cut = good; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        write_file(segment_path(0), whole.left(cut));
        auto s = open();
        EXPECT_EQ(seqs(pending(*s)), range(1, 4));
        // Just the bytes after the last whole record count as torn: a cut 7 bytes into record 5
        // gives 7. An append that never finished is not corruption, so the loss count below stays
        // 0.
        EXPECT_EQ(s->torn_bytes(), cut - good);
        EXPECT_EQ(s->lost_to_corruption(), 0u);
        // The next poll takes the place of the one cut off, and stays.
        append(*s, 5, 5);
        s.reset();
        s = open();
        EXPECT_EQ(seqs(pending(*s)), range(1, 5));
        // A poll is made from its seq alone, so record 5 written again must give the same file
        // byte for byte; leftovers of the torn one would show here.
        EXPECT_EQ(read_file(segment_path(0)), whole);
    }
}

TEST_F(PollStoreTest, WhatFollowsTheLastRecordIsNeverReadAsOne) {
    {
        auto s = open();
        append(*s, 1, 3);
    }
    const QByteArray good = read_file(segment_path(0));
    QByteArray last_spoilt = good;
    last_spoilt[record_offsets(good)[2] + 20] ^= 0x10; // inside the third record's body
    // The copy is a valid record with a right checksum; it can be told from a real one only by its
    // seq, 3 where 4 is due.
    QByteArray twice_a_record = good + good.mid(record_offsets(good)[2]); // seq 3 again
    struct Case {
        const char* what;
        QByteArray file;
        std::uint64_t kept;
    };
    // The tail varies while the three records before it stay good, except where the last one
    // itself is spoilt and 2 remain. The byte strings with zeros in them need their length given,
    // or they would end at the first zero.
    const Case cases[] = {
        {"zeros", good + QByteArray(4096, '\0'), 3},
        {"garbage", good + QByteArray("\x30\0\0\0", 4) + "garbage garbage garbage garbage garbage",
         3},
        {"a length beyond any record",
         good + QByteArray("\xff\xff\x00\x00", 4) + QByteArray(100, 'x'), 3},
        {"the last record's checksum wrong", last_spoilt, 2},
        {"a record whose seq is not the next", twice_a_record, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(segment_path(0), c.file);
        auto s = open();
        EXPECT_EQ(seqs(pending(*s)), range(1, c.kept));
        // Numbering goes on from the last good record, so after a spoilt third record the next
        // append gets seq 3 again.
        append(*s, c.kept + 1, c.kept + 1);
        EXPECT_EQ(seqs(pending(*s)), range(1, c.kept + 1));
        s.reset();
        write_file(segment_path(0), good);
    }
}

TEST_F(PollStoreTest, ASpoiltRecordIsSkippedWithTheRestOfItsSegmentAndCounted) {
    // Segments of about 16 records; the second starts at 17 or so.
    {
        auto s = open({QStringLiteral("mqtt")}, 1 << 20, 8 << 10);
        append(*s, 1, 80);
    }
    const QStringList files = segment_files();
    // At least four files keep the cases apart: segments 1 and 2 must both be older than the
    // newest.
    ASSERT_GE(files.size(), 4);
    // The name starts with nine characters such as "polls-v1-", then come the 20 digits of the seq
    // of the segment's first record.
    const auto first_of = [&](int k) { return files.at(k).mid(9, 20).toULongLong(); };
    struct Case {
        const char* what;
        int segment; // which file
        int record;  // which record in it (-1: the header)
        bool newest; // the flip is in the newest segment
    };
    const Case cases[] = {
        {"a record in the middle of an older segment", 1, 5, false},
        {"the header of an older segment", 2, -1, false},
        {"a record in the middle of the newest segment", static_cast<int>(files.size()) - 1, 2,
         true},
    };
    // Each case on the 80 records as written.
    std::map<QString, QByteArray> as_written;
    // The whole folder is kept, not just the segments, because the acknowledgement at the end of
    // each case also moves the output's position.
    for (const QString& f : QDir(folder()).entryList(QDir::Files))
        as_written[f] = read_file(folder() + QLatin1Char('/') + f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files made by the case before are removed, and those it let go are written back below,
        // so each case starts from the same 80 records.
        for (const QString& f : QDir(folder()).entryList(QDir::Files))
            if (!as_written.count(f)) QFile::remove(folder() + QLatin1Char('/') + f);
        for (const auto& [f, bytes] : as_written)
            write_file(folder() + QLatin1Char('/') + f, bytes);

        const QString path = folder() + QLatin1Char('/') + files.at(c.segment);
        QByteArray spoilt = as_written[files.at(c.segment)];
        // Offset 3 is inside the header; 30 bytes past a record's start is inside that record.
        // Records count from 0, so record 5 is the sixth.
        const qsizetype at = c.record < 0 ? 3 : record_offsets(spoilt)[c.record] + 30;
        spoilt[at] ^= 0x01;
        write_file(path, spoilt);

        const std::uint64_t first = first_of(c.segment);
        // If segment 1 starts at 17 and segment 2 at 33, record 5 is seq 22: 22 to 32 are lost, 11
        // in all, and 1 to 21 and 33 to 80 come back. A spoilt header counts as record 0, so the
        // whole segment is lost. In the newest segment the loss runs to 80, hence 81 as its end.
        const std::uint64_t bad = first + static_cast<std::uint64_t>(std::max(c.record, 0));
        const std::uint64_t end = c.newest ? 81 : first_of(c.segment + 1);
        std::vector<std::uint64_t> expected = range(1, bad - 1);
        for (std::uint64_t seq = end; seq <= 80; ++seq)
            expected.push_back(seq);
        auto s = open({QStringLiteral("mqtt")}, 1 << 20, 8 << 10);
        EXPECT_EQ(seqs(pending(*s)), expected);
        EXPECT_EQ(s->lost_to_corruption(), end - bad);
        // Appends go on after the cut: in the newest segment the next poll
        // takes the seq of the first one lost (no output took it).
        const std::uint64_t next = c.newest ? bad : 81;
        append(*s, next, next);
        expected.push_back(next);
        EXPECT_EQ(seqs(pending(*s)), expected);
        // Taken up to the newest, the spoilt segment goes like any other.
        ASSERT_TRUE(s->acknowledge(QStringLiteral("mqtt"), next).ok());
        EXPECT_EQ(segment_files().size(), 1);
        EXPECT_EQ(s->lost_to_corruption(), end - bad); // counted once
    }
}

TEST_F(PollStoreTest, APositionSpoiltGoesBackNeverForward) {
    {
        auto s = open();
        append(*s, 1, 100);
        ASSERT_TRUE(s->acknowledge(QStringLiteral("mqtt"), 30).ok());
        ASSERT_TRUE(s->acknowledge(QStringLiteral("mqtt"), 60).ok());
    }
    const QString path = folder() + QStringLiteral("/mqtt.position");
    const QByteArray original = read_file(path);
    struct Case {
        const char* what;
        std::vector<qsizetype> flips;
        std::uint64_t from;
    };
    // Slot 0 holds the first write (30, after the 0 it was made with), slot 1 the newest (60).
    const Case cases[] = {
        {"as written", {}, 61},
        {"the newest slot spoilt", {4096 + 9}, 31},
        {"both slots spoilt", {9, 4096 + 9}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = original;
        for (qsizetype at : c.flips)
            bytes[at] ^= 0x40;
        write_file(path, bytes);
        auto s = open();
        EXPECT_EQ(seqs(pending(*s)), range(c.from, 100));
    }
}

TEST_F(PollStoreTest, OpeningRefuses) {
    {
        auto s = open();
        append(*s, 1, 1);
    }
    // The contents are no segment at all; the version in the name is what has to bring about the
    // refusal.
    write_file(folder() + QStringLiteral("/polls-v2-00000000000000000100.seg"), "newer");
    const auto newer = PollStore::open({folder(), {QStringLiteral("mqtt")}});
    ASSERT_FALSE(newer.ok());
    EXPECT_TRUE(newer.error().contains(QStringLiteral("another version")))
        << qPrintable(newer.error());
    // Left in place, it would make the cases below fail for the wrong reason.
    QFile::remove(folder() + QStringLiteral("/polls-v2-00000000000000000100.seg"));

    struct Case {
        const char* what;
        std::vector<QString> outputs;
        qint64 cap;
        const char* says;
    };
    // An output's name becomes the name of its position file, so a slash could lead out of the
    // folder, and two outputs of one name would share a position.
    const Case cases[] = {
        {"an output's name with a slash", {QStringLiteral("../x")}, 1 << 20, "letters, digits"},
        {"an output named twice", {QStringLiteral("a"), QStringLiteral("a")}, 1 << 20, "twice"},
        {"a cap too small", {QStringLiteral("a")}, 1000, "at least"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = PollStore::open({folder(), c.outputs, c.cap});
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.error().contains(QLatin1String(c.says))) << qPrintable(s.error());
    }
}

TEST_F(PollStoreTest, AFolderHeldByAnotherStoreIsRefused) {
    auto first = open();
    const auto second = PollStore::open({folder(), {QStringLiteral("mqtt")}});
    ASSERT_FALSE(second.ok());
    // Both stores are in this process, so the holder named is the test itself: the folder is held
    // per store, not per process.
    EXPECT_TRUE(second.error().contains(QStringLiteral("in use by another agent (process %1)")
                                            .arg(QCoreApplication::applicationPid())))
        << qPrintable(second.error());
    first.reset();
    EXPECT_TRUE(PollStore::open({folder(), {QStringLiteral("mqtt")}}).ok());
}

TEST_F(PollStoreTest, TheFolderIsMadeForItsOwnerOnly) {
    auto s = open();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    // The mask leaves out the file type bits, so just the permissions are compared.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PollStoreTest, APollThatCannotBeStoredIsRefusedAndTakesNoSeq) {
    auto s = open();
    // A copy, equal in every field to a published quantity but at another address: a sample must
    // point into kQuantities itself.
    const agent::Quantity stranger = agent::kQuantities[0];
    struct Case {
        const char* what;
        QString meter;
        std::vector<agent::Sample> samples;
    };
    // Each case is just past a limit. The name is 128 characters of two bytes each in UTF-8, so
    // 256 bytes: the limit counts bytes. 52 values are 13 quantities in each of the blocks 0 to 3.
    const Case cases[] = {
        {"a name of 256 bytes", QString(128, QChar(0xFC)), {}},
        {"53 values", QStringLiteral("m"), test::samples_for(1, 53)},
        {"a quantity not published", QStringLiteral("m"), {{&stranger, 0, 1.0}}},
        {"block 4", QStringLiteral("m"), {{&agent::kQuantities[0], 4, 1.0}}},
        {"no number", QStringLiteral("m"), {{&agent::kQuantities[0], 0, std::nan("")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(s->append(1, c.meter, c.samples).ok());
    }
    // Right at both limits, 255 bytes and 52 values, the poll is taken. Its seq of 1 shows that
    // the refusals before it used up none.
    const auto longest = s->append(1, QString(255, QLatin1Char('m')), test::samples_for(1, 52));
    ASSERT_TRUE(longest.ok());
    EXPECT_EQ(*longest, 1u);
}

TEST_F(PollStoreTest, AWriterKilledAtAnyMomentLeavesAPrefixOfItsPolls) {
    std::uint64_t durable = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(QStringLiteral(DPM_STORE_WRITER_BIN), {folder()});
        ASSERT_TRUE(writer.waitForStarted());
        // Killed once it has made a few hundred more durable, in the middle of appending.
        const std::uint64_t until = durable + 300 + static_cast<std::uint64_t>(round) * 37;
        std::uint64_t said = 0;
        while (said < until) {
            // Lines already buffered are read first; waiting for new output while some are there
            // could block for nothing.
            if (!writer.canReadLine()) {
                ASSERT_TRUE(writer.waitForReadyRead(10000));
            }
            while (writer.canReadLine()) {
                const QByteArray line = writer.readLine().trimmed();
                if (line.startsWith("durable ")) said = line.mid(8).toULongLong();
            }
        }
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        // The writer must be gone before the folder is opened again. SIGKILL can't be caught, so
        // it had no chance to close its store.
        ASSERT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);

        auto s = open({QStringLiteral("out")});
        const std::vector<std::uint64_t> kept = seqs(pending(*s, QStringLiteral("out")));
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept, range(1, kept.back()));
        // The writer may have got further than its last line read here, so more may be kept than
        // it said, but not less.
        EXPECT_GE(kept.back(), said);
        EXPECT_EQ(s->lost_to_corruption(), 0u);
        // The next writer goes on from what is really on the disk, which may be past what was
        // said.
        durable = kept.back();
    }
}

TEST(StoreFolder, FollowsSystemdThenTheUsersStateFolder) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        const char* folder;
    };
    // STATE_DIRECTORY is used as it is, and of a list separated by colons the first entry counts.
    // The other two get the agent's own subfolder. A relative XDG_STATE_HOME is passed over for
    // HOME, as the XDG specification asks.
    const Case cases[] = {
        {{{"STATE_DIRECTORY", "/var/lib/dpm-agent"}, {"HOME", "/home/u"}}, "/var/lib/dpm-agent"},
        {{{"STATE_DIRECTORY", "/var/lib/dpm-agent:/var/lib/other"}}, "/var/lib/dpm-agent"},
        {{{"XDG_STATE_HOME", "/home/u/state"}, {"HOME", "/home/u"}}, "/home/u/state/dpm-agent"},
        {{{"XDG_STATE_HOME", "state"}, {"HOME", "/home/u"}}, "/home/u/.local/state/dpm-agent"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/state/dpm-agent"},
    };
    for (const Case& c : cases) {
        // Starts empty, so the variables of the machine running the test play no part.
        QProcessEnvironment env;
        for (const auto& [key, value] : c.env)
            env.insert(QLatin1String(key), QLatin1String(value));
        EXPECT_EQ(agent::default_store_folder(env), QLatin1String(c.folder));
    }
}

} // namespace
