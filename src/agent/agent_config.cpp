/*
 * Turns the TOML configuration into an AgentConfig, or into one message with the source, line, key
 * and reason of the first fault met. parse_config walks the top-level tables and hands lines,
 * meters and the influx table to a function each, while it checks for itself what must be unique
 * across lines. Every table is read through a TableReader, which notes the keys asked for; the
 * check for unknown keys therefore has to be the last step of each table. A key that is left out
 * keeps the value its field already had.
 */
#include "agent/agent_config.h"

#include "app/frame_gap.h"
#include "app/line_endpoint.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <toml++/toml.h>

#include <set>
#include <string_view>

namespace dpm::agent {

namespace {

// Reads one table's keys, refusing a key nobody reads (a typo would otherwise go unseen).
class TableReader {
public:
    // Only a reference to the table is kept, so the parsed document must outlive the reader. The
    // path is the prefix shown in messages, such as line[0].meter[1].
    TableReader(const toml::table& table, QString path, QString source)
        : table_(table), path_(std::move(path)), source_(std::move(source)) {}

    // The fault of key `key` (or of the table itself when empty).
    QString fault(std::string_view key, const QString& what) const {
        const toml::node* node = key.empty() ? nullptr : table_.get(key);
        // A key that is missing has no position of its own, so the message points at the start of
        // its table.
        const auto line = node ? node->source().begin.line : table_.source().begin.line;
        return QStringLiteral("%1:%2: %3: %4").arg(source_).arg(line).arg(name(key), what);
    }
    QString name(std::string_view key) const {
        const QString k = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
        // The path "line[0]" and the key "baud" give "line[0].baud"; an empty key gives the path
        // alone, and an empty path the key alone.
        return path_.isEmpty() ? k : k.isEmpty() ? path_ : path_ + QLatin1Char('.') + k;
    }

    const toml::node* get(std::string_view key) {
        // Noted even when the key is absent or of the wrong type. Asking the table directly with
        // contains() does not count as reading.
        read_.insert(std::string(key));
        return table_.get(key);
    }
    // Here and in the readers below, an empty result means "no fault", not "no value": a missing
    // key leaves `out` alone, so the caller's default stands. A caller that requires the key has
    // to test for it separately.
    std::optional<QString> text(std::string_view key, QString& out) {
        const toml::node* n = get(key);
        if (!n) return std::nullopt;
        if (!n->is_string()) return fault(key, QStringLiteral("must be text in quotes"));
        out = QString::fromStdString(*n->value<std::string>());
        return std::nullopt;
    }
    std::optional<QString> whole(std::string_view key, long long low, long long high, int& out) {
        const toml::node* n = get(key);
        if (!n) return std::nullopt;
        // The exact form takes integers only, so 9600.0 is refused instead of converted. The range
        // is checked in 64 bits before the value is narrowed to int.
        const auto v = n->value_exact<std::int64_t>();
        if (!v || *v < low || *v > high)
            return fault(key,
                         QStringLiteral("must be a whole number from %1 to %2").arg(low).arg(high));
        out = static_cast<int>(*v);
        return std::nullopt;
    }
    // Seconds as an integer or a decimal, kept as milliseconds.
    std::optional<QString> seconds(std::string_view key, double low, double high, int& out_ms) {
        const toml::node* n = get(key);
        if (!n) return std::nullopt;
        // This form also accepts an integer, so 10 and 10.0 mean the same. Written as "not inside
        // the range", the test refuses TOML's nan too, for which every comparison is false.
        const auto v = n->value<double>();
        if (!v || !(*v >= low && *v <= high))
            return fault(key, QStringLiteral("must be seconds from %1 to %2").arg(low).arg(high));
        // Adding a half rounds to the nearest millisecond: 1.2346 s becomes 1235, where the cast
        // alone would give 1234.
        out_ms = static_cast<int>(*v * 1000 + 0.5);
        return std::nullopt;
    }
    std::optional<QString> flag(std::string_view key, bool& out) {
        const toml::node* n = get(key);
        if (!n) return std::nullopt;
        if (!n->is_boolean()) return fault(key, QStringLiteral("must be true or false"));
        out = *n->value<bool>();
        return std::nullopt;
    }
    // `true` (no delays), `false`, or [BEFORE_MS, AFTER_MS].
    std::optional<QString> rs485(std::string_view key, std::optional<link::Rs485Mode>& out) {
        const toml::node* n = get(key);
        if (!n) return std::nullopt;
        if (const auto on = n->value_exact<bool>()) {
            // An explicit false clears the mode, while a missing key leaves it as it was.
            out = *on ? std::optional(link::Rs485Mode{}) : std::nullopt;
            return std::nullopt;
        }
        const toml::array* delays = n->as_array();
        // A value that is no array, an array of another length or an element that is no integer
        // leaves these empty, and so ends in the same message as a delay out of range.
        const auto before = delays && delays->size() == 2 ? (*delays)[0].value_exact<std::int64_t>()
                                                          : std::optional<std::int64_t>();
        const auto after = delays && delays->size() == 2 ? (*delays)[1].value_exact<std::int64_t>()
                                                         : std::optional<std::int64_t>();
        out = before && after ? link::Rs485Mode::from(*before, *after) : std::nullopt;
        if (!out)
            return fault(key, QStringLiteral("must be true, false or [BEFORE_MS, AFTER_MS], "
                                             "each from 0 to %1")
                                  .arg(link::Rs485Mode::kLastDelayMs));
        return std::nullopt;
    }
    // After the keys were read: one nobody asked for.
    std::optional<QString> unknown_key() const {
        // The table is ordered by key, so of several unknown keys the first by name is reported,
        // not the first in the text.
        for (auto&& [key, node] : table_)
            if (!read_.count(std::string(key.str())))
                return QStringLiteral("%1:%2: %3: unknown key")
                    .arg(source_)
                    .arg(key.source().begin.line)
                    .arg(name(key.str()));
        return std::nullopt;
    }

private:
    const toml::table& table_;
    QString path_, source_;
    std::set<std::string> read_;
};

// "HOST:PORT", "[::1]:PORT"; the reason when it is not one.
std::optional<QString> host_port(const QString& text, app::Endpoint& out,
                                 link::TcpProtocol protocol = link::TcpProtocol::RtuOverTcp) {
    // The reason returned here names neither key nor line; the callers add both with fault().
    // `out` is written only on success.
    const auto read = app::parse_endpoint(text, {app::Expect::Tcp, protocol});
    if (!read) return QStringLiteral("must be \"HOST:PORT\": ") + app::explain(read.error());
    out = *read;
    return std::nullopt;
}

// What MQTT forbids or reserves in a topic the agent publishes under: the
// reason, or none. The agent's own levels go below it, so a topic ending in
// "/" would make an empty level, and its longest ones must still fit.
std::optional<QString> topic_fault(const QString& topic) {
    // Below the topic: "/<meter or agent name, at most 64>/availability",
    // "/sensor/dpm_<meter>/<quantity>/config" and the like; 256 bytes is ample.
    constexpr qsizetype kBelow = 256;
    // That leaves 65279 bytes for the topic itself.
    constexpr qsizetype kLongest = 65535 - kBelow;
    for (const QChar c : topic) {
        if (c == QChar(0)) return QStringLiteral("it holds a NUL character");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("it holds a control character");
        if (c.isSpace()) return QStringLiteral("it holds a blank");
        if (c == u'#' || c == u'+')
            return QStringLiteral("it holds # or +, wildcards only a subscription may use");
    }
    if (topic.isEmpty()) return QStringLiteral("it is empty");
    if (topic.startsWith(QLatin1Char('$')))
        return QStringLiteral("it begins with $, which the broker keeps for its own topics");
    if (topic.startsWith(QLatin1Char('/')) || topic.endsWith(QLatin1Char('/')))
        return QStringLiteral("it begins or ends with / (an empty level)");
    // The limit counts bytes of UTF-8, not characters: an accented letter can take two.
    if (topic.toUtf8().size() > kLongest)
        return QStringLiteral("it is longer than the %1 bytes that leave room for the topics "
                              "below it (MQTT: 65535)")
            .arg(kLongest);
    return std::nullopt;
}

// Returns a reader's fault from the enclosing function, so it fits only functions that return a
// Result. It expands to an if statement and must stand as a statement of its own.
#define TRY(expr)                                                                                  \
    if (const std::optional<QString> f = (expr)) return failed(*f)

Result<MeterConfig> meter_of(const toml::table& t, const QString& path, const QString& source,
                             int line_interval_ms) {
    TableReader r(t, path, source);
    MeterConfig m;
    int address = 0;
    // Tested first because whole() accepts a missing key, which would leave the address at 0 for
    // the conversion below.
    if (!t.contains("address")) return failed(r.fault({}, QStringLiteral("needs an address")));
    TRY(r.whole("address", link::DeviceAddress::kFirst, link::DeviceAddress::kLast, address));
    m.address = *link::DeviceAddress::from(address); // in its range: checked just above
    // Address 5 is called "meter5" unless a name is given. Names must be unique over all lines, so
    // two lines that both have an unnamed meter 5 are refused by parse_config.
    m.name = QStringLiteral("meter%1").arg(address);
    TRY(r.text("name", m.name));
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!allowed.match(m.name).hasMatch())
        return failed(r.fault("name", QStringLiteral("must be 1 to 64 letters, digits, _ or -")));
    if (t.contains("interval")) {
        int ms = 0;
        // A meter may be polled less often than its line but not more often: on a line with 10 s,
        // an interval of 5 is refused. Without the key, the meter's interval_ms is not touched.
        TRY(r.seconds("interval", line_interval_ms / 1000.0, 86400, ms));
        m.interval_ms = ms;
    }
    TRY(r.unknown_key());
    return m;
}

Result<LineConfig> line_of(const toml::table& t, const QString& path, const QString& source) {
    TableReader r(t, path, source);
    LineConfig l;
    QString device, tcp, protocol;
    TRY(r.text("device", device));
    TRY(r.text("tcp", tcp));
    TRY(r.text("protocol", protocol));
    // True when both are given and when neither is. An empty text counts as not given.
    if (device.isEmpty() == tcp.isEmpty())
        return failed(r.fault({}, QStringLiteral("needs either device or tcp")));
    // The options of the other kind of line would be a mistake unseen.
    const auto serial_only = [&](std::string_view key) -> std::optional<QString> {
        // Lets everything pass on a serial line. On a TCP line the mere presence of the key is a
        // fault, even when its value is false.
        if (tcp.isEmpty() || !t.contains(key)) return std::nullopt;
        return r.fault(key, QStringLiteral("is for a serial line (device)"));
    };
    if (!tcp.isEmpty()) {
        const auto framing =
            protocol.isEmpty() ? link::TcpProtocol::RtuOverTcp : app::protocol_from_name(protocol);
        if (!framing)
            return failed(
                r.fault("protocol", QStringLiteral("must be \"rtu-over-tcp\" or \"modbus-tcp\"")));
        if (const auto f = host_port(tcp, l.link, *framing)) return failed(r.fault("tcp", *f));
    } else {
        // Tested by presence, so an empty protocol on a serial line is refused as well.
        if (t.contains("protocol"))
            return failed(r.fault("protocol", QStringLiteral("is for a line with tcp")));
        const auto read = app::parse_endpoint(device, {app::Expect::Serial});
        // Being readable as a serial endpoint is not enough: only the device path kind is taken.
        if (!read || read->kind != app::LinkKind::DevicePath)
            return failed(r.fault("device", QStringLiteral("must be a device path such as "
                                                           "\"/dev/ttyUSB0\"")));
        l.link = *read;
    }
    TRY(serial_only("rs485"));
    TRY(serial_only("low_latency"));
    TRY(r.rs485("rs485", l.rs485));
    TRY(r.flag("low_latency", l.low_latency));
    TRY(r.whole("baud", 300, 921600, l.baud));
    // Read before the meters, as it is the lower bound for their own intervals.
    TRY(r.seconds("interval", 0.1, 3600, l.interval_ms));
    TRY(r.whole("timeout", 10, 10000, l.timeout_ms));
    TRY(r.whole("gap", 0, app::kGapLastMs, l.gap_ms));
    const toml::node* meters = r.get("meter");
    const toml::array* list = meters ? meters->as_array() : nullptr;
    // A single table [line.meter] is not an array and ends here too.
    if (!list || list->empty())
        return failed(r.fault("meter", QStringLiteral("needs at least one [[line.meter]]")));
    // Addresses need to differ only within one line; the same address on another line is a
    // different meter.
    std::set<int> addresses;
    for (std::size_t k = 0; k < list->size(); ++k) {
        const QString at = r.name("meter") + QStringLiteral("[%1]").arg(k);
        const toml::table* mt = (*list)[k].as_table();
        if (!mt) return failed(r.fault("meter", QStringLiteral("must be tables [[line.meter]]")));
        auto m = meter_of(*mt, at, source, l.interval_ms);
        if (!m) return failed(m.error());
        // insert reports false for an address already present. The reader made here serves only to
        // point the message at the second meter's own address.
        if (!addresses.insert(m->address.value()).second)
            return failed(TableReader(*mt, at, source)
                              .fault("address", QStringLiteral("is given twice on this line")));
        l.meters.push_back(*m);
    }
    TRY(r.unknown_key());
    return l;
}

Result<InfluxConfig> influx_of(const toml::table& t, const QString& source) {
    TableReader r(t, QStringLiteral("influx"), source);
    InfluxConfig c;
    c.enabled = true;
    // Named as missing here, since the check of the URL below would only call an absent one
    // malformed.
    if (!t.contains("url")) return failed(r.fault({}, QStringLiteral("needs a url")));
    TRY(r.text("url", c.url));
    // Strict mode makes a URL with stray characters invalid, where the tolerant one would quietly
    // correct it.
    const QUrl url(c.url, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return failed(r.fault("url", QStringLiteral("must be an http:// or https:// address with "
                                                    "a host, such as \"http://127.0.0.1:8086\"")));
    if (!url.userInfo().isEmpty())
        return failed(r.fault("url", QStringLiteral("must not hold a user or password: put them "
                                                    "in a file of their own and give token_file")));
    TRY(r.text("database", c.database));
    TRY(r.text("bucket", c.bucket));
    TRY(r.text("org", c.org));
    // Both or neither is refused: exactly one of them decides which kind of database is written
    // to.
    if (t.contains("database") == t.contains("bucket"))
        return failed(
            r.fault({}, QStringLiteral("needs either database (InfluxDB 1.x, "
                                       "VictoriaMetrics) or bucket and org (InfluxDB 2)")));
    static const QRegularExpression name(QStringLiteral("^[^\\x00-\\x1f\\x7f]{1,255}$"));
    for (const auto& [key, value] :
         {std::pair{"database", &c.database}, {"bucket", &c.bucket}, {"org", &c.org}})
        if (t.contains(key) && !name.match(*value).hasMatch())
            return failed(
                r.fault(key, QStringLiteral("must be 1 to 255 characters, no control characters")));
    // This and the next check together admit bucket and org only as a pair.
    if (t.contains("org") && !t.contains("bucket"))
        return failed(r.fault("org", QStringLiteral("goes with bucket")));
    if (t.contains("bucket") && !t.contains("org"))
        return failed(r.fault("bucket", QStringLiteral("needs org")));
    TRY(r.text("token_file", c.token_file));
    // Caught ahead of the check for unknown keys, so the message says where the secret belongs
    // instead of only refusing the key.
    if (t.contains("token") || t.contains("password"))
        return failed(r.fault(t.contains("token") ? "token" : "password",
                              QStringLiteral("is not read from here: put it in a file of its own "
                                             "and give token_file")));
    TRY(r.text("measurement", c.measurement));
    static const QRegularExpression measurement(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    // Applied to the default as well, as the value is checked whether or not the key was given.
    if (!measurement.match(c.measurement).hasMatch())
        return failed(r.fault("measurement", QStringLiteral("must be 1 to 64 letters, digits or _, "
                                                            "not beginning with a digit")));
    TRY(r.whole("timeout_ms", 100, 600000, c.timeout_ms));
    TRY(r.whole("batch", 1, 10000, c.batch));
    TRY(r.unknown_key());
    return c;
}

} // namespace

// Collects the line's settings and lets with_endpoint add the link to them. On a TCP line rs485
// and low_latency have their defaults, because line_of refuses both keys there.
link::LinkSettings LineConfig::link_settings() const {
    link::LinkSettings s;
    s.baud = baud;
    s.gap_ms = gap_ms;
    s.rs485 = rs485;
    s.low_latency = low_latency;
    return app::with_endpoint(s, link);
}

Result<AgentConfig> parse_config(const QByteArray& text, const QString& source) {
    toml::table root;
    try {
        // The parser throws on a syntax error; it is caught here, so callers see only a failed
        // Result, in the same source and line form as the other faults.
        root =
            toml::parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                        source.toStdString());
    } catch (const toml::parse_error& e) {
        return failed(QStringLiteral("%1:%2: %3")
                          .arg(source)
                          .arg(e.source().begin.line)
                          .arg(QString::fromUtf8(e.description().data(),
                                                 static_cast<qsizetype>(e.description().size()))));
    }
    AgentConfig c;
    // The empty path makes top-level keys appear under their bare names.
    TableReader top(root, {}, source);
    // The table is optional: without it, the name and the other agent settings keep their
    // defaults.
    if (const toml::node* a = top.get("agent")) {
        const toml::table* t = a->as_table();
        if (!t) return failed(top.fault("agent", QStringLiteral("must be a table [agent]")));
        TableReader r(*t, QStringLiteral("agent"), source);
        TRY(r.text("name", c.name));
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
        if (!allowed.match(c.name).hasMatch())
            return failed(
                r.fault("name", QStringLiteral("must be 1 to 64 letters, digits, _ or -")));
        TRY(r.flag("identification", c.identification));
        TRY(r.whole("counter_confirm", 1, 100, c.counter_confirm));
        TRY(r.unknown_key());
    }

    const toml::node* lines = top.get("line");
    const toml::array* list = lines ? lines->as_array() : nullptr;
    if (!list || list->empty())
        return failed(top.fault("line", QStringLiteral("needs at least one [[line]]")));
    // Both sets span the whole configuration. Meter names have to be unique across lines because
    // the agent finds a meter's earlier state by name alone on a reload.
    std::set<QString> names, links;
    for (std::size_t k = 0; k < list->size(); ++k) {
        const QString at = QStringLiteral("line[%1]").arg(k);
        const toml::table* t = (*list)[k].as_table();
        if (!t) return failed(top.fault("line", QStringLiteral("must be tables [[line]]")));
        auto l = line_of(*t, at, source);
        if (!l) return failed(l.error());
        if (!links.insert(l->name()).second)
            return failed(TableReader(*t, at, source)
                              .fault({}, l->name() + QStringLiteral(" is given twice")));
        // line_of has succeeded by now, so "meter" is known to be an array of tables, and the
        // chain of lookups in the message cannot meet a null pointer. Index m fits both lists, as
        // line_of adds one meter per table.
        for (std::size_t m = 0; m < l->meters.size(); ++m)
            if (!names.insert(l->meters[m].name).second)
                return failed(TableReader(*(*t)["meter"].as_array()->get(m)->as_table(),
                                          at + QStringLiteral(".meter[%1]").arg(m), source)
                                  .fault("name", QStringLiteral("\"%1\" names another meter too")
                                                     .arg(l->meters[m].name)));
        c.lines.push_back(*l);
    }

    if (const toml::node* m = top.get("mqtt")) {
        const toml::table* t = m->as_table();
        if (!t) return failed(top.fault("mqtt", QStringLiteral("must be a table [mqtt]")));
        TableReader r(*t, QStringLiteral("mqtt"), source);
        MqttConfig& q = c.mqtt;
        // The table's presence switches the output on; there is no key for it.
        q.enabled = true;
        TRY(r.text("host", q.host));
        TRY(r.whole("port", 1, 65535, q.port));
        TRY(r.text("base_topic", q.base_topic));
        if (const auto f = topic_fault(q.base_topic))
            return failed(
                r.fault("base_topic", QStringLiteral("must be a topic to publish under: ") + *f));
        TRY(r.text("discovery_prefix", q.discovery_prefix));
        // An empty prefix is a valid choice, so it bypasses the topic check, which would refuse
        // it. The base topic has no such exception.
        if (const auto f =
                q.discovery_prefix.isEmpty() ? std::nullopt : topic_fault(q.discovery_prefix))
            return failed(r.fault("discovery_prefix",
                                  QStringLiteral("must be a topic to publish under (or \"\" for "
                                                 "no discovery): ") +
                                      *f));
        TRY(r.text("username", q.username));
        TRY(r.text("password_file", q.password_file));
        // As with the influx secrets, this has to come before the check for unknown keys to give
        // the more helpful message.
        if (t->contains("password"))
            return failed(
                r.fault("password", QStringLiteral("is not read from here: put it in a "
                                                   "file of its own and give password_file")));
        TRY(r.text("tls_ca_file", q.tls_ca_file));
        TRY(r.text("tls_cert_file", q.tls_cert_file));
        TRY(r.text("tls_key_file", q.tls_key_file));
        // A certificate without its key, or a key without its certificate, is refused. The next
        // check asks for the CA file as well, whereas a CA file alone is accepted.
        if (q.tls_cert_file.isEmpty() != q.tls_key_file.isEmpty())
            return failed(r.fault("tls_cert_file", QStringLiteral("goes with tls_key_file")));
        if (!q.tls_cert_file.isEmpty() && q.tls_ca_file.isEmpty())
            return failed(r.fault("tls_cert_file", QStringLiteral("needs tls_ca_file")));
        TRY(r.whole("keepalive", 5, 3600, q.keepalive_s));
        TRY(r.unknown_key());
    }

    if (const toml::node* p = top.get("prometheus")) {
        const toml::table* t = p->as_table();
        if (!t)
            return failed(top.fault("prometheus", QStringLiteral("must be a table [prometheus]")));
        TableReader r(*t, QStringLiteral("prometheus"), source);
        // An empty [prometheus] table therefore listens on the local host only; without the table,
        // the defaults of the configuration apply.
        QString listen = QStringLiteral("127.0.0.1:9464");
        TRY(r.text("listen", listen));
        // An empty text switches the endpoint off and skips the address checks below.
        c.prometheus.enabled = !listen.isEmpty();
        app::Endpoint at;
        if (c.prometheus.enabled) {
            if (const auto f = host_port(listen, at))
                return failed(r.fault("listen", *f + QStringLiteral(" (or \"\" for none)")));
            // Listened on as given: a name would have to be looked up first.
            if (at.host != QLatin1String("localhost") && !QHostAddress().setAddress(at.host))
                return failed(r.fault("listen", QStringLiteral("must be an IP address of this "
                                                               "host or localhost, not a name")));
            c.prometheus.host = at.host;
            c.prometheus.port = at.port;
        }
        TRY(r.unknown_key());
    }
    if (const toml::node* i = top.get("influx")) {
        const toml::table* t = i->as_table();
        if (!t) return failed(top.fault("influx", QStringLiteral("must be a table [influx]")));
        auto influx = influx_of(*t, source);
        if (!influx) return failed(influx.error());
        c.influx = *influx;
    }
    if (const toml::node* n = top.get("store")) {
        const toml::table* t = n->as_table();
        if (!t) return failed(top.fault("store", QStringLiteral("must be a table [store]")));
        TableReader r(*t, QStringLiteral("store"), source);
        TRY(r.flag("enabled", c.store.enabled));
        TRY(r.text("folder", c.store.folder));
        // Tested by presence, so an empty folder is refused: the default folder is had by leaving
        // the key out, which open_store recognises by the empty text.
        if (t->contains("folder") && !QDir::isAbsolutePath(c.store.folder))
            return failed(r.fault("folder", QStringLiteral("must be an absolute path")));
        // The default is turned into MiB first, so that a missing key brings the same cap back,
        // rounded down to a whole MiB.
        int cap_mib = static_cast<int>(c.store.cap_bytes >> 20);
        // Below 16 MiB the store's segments would be cut too small to be worth it.
        TRY(r.whole("cap_mib", 16, 1 << 20, cap_mib));
        // Widened before the shift: the largest cap, 1048576 MiB, is 2^40 bytes and would overflow
        // an int. A cap of 64 gives 67108864 bytes.
        c.store.cap_bytes = qint64{cap_mib} << 20;
        TRY(r.whole("commit_window_ms", 0, 1000, c.store.commit_window_ms));
        TRY(r.unknown_key());
    }
    // Comes after every top-level table has been asked for, so a misspelt table name such as
    // [mqqt] is reported here.
    TRY(top.unknown_key());
    return c;
}

#undef TRY

Result<AgentConfig> read_config(const QString& path) {
    // Never waits on a FIFO: a reload would hang with the old agent stopped.
    constexpr qint64 kMaxFile = 1024 * 1024;
    // The size limit of 1 MiB is passed to the reader, so a wrong path to a huge file is not
    // parsed.
    const auto text = platform::read_regular_file(path, kMaxFile);
    if (!text) return failed(path + QStringLiteral(": ") + text.error());
    // The path doubles as the source name, so parse faults begin with it just as read errors do.
    return parse_config(*text, path);
}

} // namespace dpm::agent
