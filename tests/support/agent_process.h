#pragma once
// dpm-agent started as the tests start it: its store in a folder beside its
// configuration, so no two agents of a test run share one and nothing an
// earlier run left is replayed to this one's broker.

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace dpm::test {

inline void start_agent(QProcess& agent, const QString& config,
                        QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    env.insert(QStringLiteral("STATE_DIRECTORY"),
               QFileInfo(config).absolutePath() + QStringLiteral("/state"));
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(DPM_AGENT_BIN), {QStringLiteral("--config"), config});
}

} // namespace dpm::test
