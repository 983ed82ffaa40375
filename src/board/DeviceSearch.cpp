#include "board/DeviceSearch.h"

#include "core/Core.h"

DeviceSearch::DeviceSearch(Core &core) : m_core(core) {}

void DeviceSearch::SearchDevBTClick() {}

void DeviceSearch::CardEnableChange(int) {}

QString DeviceSearch::SearchDevicesCmd() const
{
    return {};
}
