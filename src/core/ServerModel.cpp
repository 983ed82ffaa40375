/*
 * Holds the remote server's state for others to set and read; it starts and stops nothing itself.
 * The running flag and the indicator signal only a real change, and only once it is stored, so a
 * slot that reads the model back sees the new value.
 */
#include "core/ServerModel.h"

#include "core/SamplePeriod.h"

ServerModel::ServerModel(QObject *parent)
    : QObject(parent), portEdit(QStringLiteral("PortE"), QStringLiteral("8080"), 4, this),
      allowOriginEdit(QStringLiteral("AllowOriginE"), QStringLiteral("*"), -1, this),
      serverButton(QStringLiteral("WEBServerBT"), QStringLiteral("START Server"), -1, this),
      samplePeriod(QStringLiteral("SamplePeriodSE"), SamplePeriod::MinMs, SamplePeriod::MaxMs,
                   SamplePeriod::DefaultMs, this)
{
}

void ServerModel::setListening(const QStringList &endpoints, const QString &problem)
{
    // No signal goes out here, so a slot of runningChanged sees these endpoints only if they are
    // set before setRunning.
    m_listeningOn = endpoints;
    m_listenProblem = problem;
}

void ServerModel::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

void ServerModel::setIndicatorGreen(bool green)
{
    if (m_indicatorGreen == green)
        return;
    m_indicatorGreen = green;
    emit indicatorChanged(green);
}
