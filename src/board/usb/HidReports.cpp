#include "board/usb/HidReports.h"

#include <algorithm>

namespace HidReports
{

WireReport outputReport(const K8055::Report &report)
{
    WireReport wire{};
    wire[0] = ReportId;
    std::copy(report.begin(), report.end(), wire.begin() + 1);
    return wire;
}

Input inputReport(std::span<const quint8> wire)
{
    if (wire.size() != std::size_t(WireSize))
        return {std::nullopt,
                QStringLiteral("report of %1 bytes, not %2").arg(wire.size()).arg(WireSize)};
    if (wire[0] != ReportId)
        return {std::nullopt, QStringLiteral("report id %1, not %2").arg(wire[0]).arg(ReportId)};
    K8055::Report report{};
    std::copy(wire.begin() + 1, wire.end(), report.begin());
    return {report, {}};
}

std::optional<int> boardAddress(quint16 vendorId, quint16 productId)
{
    const int address = int(productId) - FirstProductId;
    if (vendorId != VendorId || address < 0 || address > 3)
        return std::nullopt;
    return address;
}

} // namespace HidReports
