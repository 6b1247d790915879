#pragma once
// The link's last failure while a command runs: the window's message says
// what failed, this says why ("dpm-cli: 仪表无回复").

#include "app/link_wording.h"
#include "link/line.h"

#include <QObject>
#include <QTextStream>

#include <optional>

namespace dpm::cli {

class LinkReason {
public:
    explicit LinkReason(link::Line& line)
        : heard_(QObject::connect(&line, &link::Line::exchange_failed,
                                  [this](const link::LinkFault& f) { last_ = f; })) {}
    ~LinkReason() { QObject::disconnect(heard_); }
    LinkReason(const LinkReason&) = delete;
    LinkReason& operator=(const LinkReason&) = delete;

    // The reason of the last failure, if any.
    void print(QTextStream& err) const {
        if (last_) err << "dpm-cli: " << app::describe(*last_) << Qt::endl;
    }
    // The same, unless a page check's message carried it already (a port or
    // TCP link that is down).
    void print_unless_said(QTextStream& err) const {
        if (last_ && app::reason_line(*last_).isEmpty()) print(err);
    }

private:
    std::optional<link::LinkFault> last_;
    QMetaObject::Connection heard_;
};

} // namespace dpm::cli
