#include "server/CommandServer.h"

#include "core/Core.h"

CommandServer::CommandServer(Core &core) : m_core(core) {}
CommandServer::~CommandServer() = default;

bool CommandServer::listen(quint16)
{
    return false;
}

void CommandServer::stop() {}

bool CommandServer::isListening() const
{
    return false;
}
