#pragma once

// The version the server names in its answers, its log and its window.
inline constexpr char ServerVersion[] = "2.72b-KRT3.0";
