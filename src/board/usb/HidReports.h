#pragma once

#include "board/usb/K8055Reports.h"

#include <QString>

#include <array>
#include <optional>
#include <span>

// The K8055's reports as Windows' HID functions carry them: a report id of 0
// in front of the 8 bytes, both ways. No system calls here.
namespace HidReports
{

constexpr quint16 VendorId = 0x10CF;
constexpr quint16 FirstProductId = 0x5500; // + board address 0..3
constexpr quint8 ReportId = 0;
constexpr int WireSize = 1 + K8055::ReportSize;
using WireReport = std::array<quint8, WireSize>;

WireReport outputReport(const K8055::Report &report);

// The board's report from what a read returned, or why it is none.
struct Input {
    std::optional<K8055::Report> report;
    QString fault;
};
Input inputReport(std::span<const quint8> wire);

// The board address of a device with these ids; nullopt for any other device.
std::optional<int> boardAddress(quint16 vendorId, quint16 productId);

} // namespace HidReports
