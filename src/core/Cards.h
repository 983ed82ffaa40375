#pragma once

#include <array>

class CardModel;

// The program serves the boards at USB addresses 0 to 3, one card each.
inline constexpr int CardCount = 4;

// The cards' models by address; the models are owned by ControlModels.
using CardModels = std::array<CardModel *, CardCount>;
