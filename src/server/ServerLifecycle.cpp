#include "server/ServerLifecycle.h"

#include "core/Core.h"

ServerLifecycle::ServerLifecycle(Core &core) : m_core(core) {}

void ServerLifecycle::WEBServerBTClick() {}
void ServerLifecycle::ServerRestart() {}
void ServerLifecycle::Timer1Timer() {}
void ServerLifecycle::ClearProtocolBTClick() {}
