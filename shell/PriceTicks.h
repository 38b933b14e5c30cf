// Price ticks for the plug-in modules' order and quote screens: the name of the tick table that applies
// to a symbol, stepping an order price up or down by the exchange's tick, and handing a screen the
// ranges of its table. The tables are the jump-point lists of the service client (service/JumpPoint.h);
// the market type of a symbol comes from the quote module.
//
// A market type is four characters: the market class (its first two: "01"/"02"/"06"/"07"/"08"/"09"
// securities, "03" futures, "04" options) and the sub-type (its last two).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "service/JumpPoint.h"

class CControlBase;
class CDuiHandler;

// The default tick, 0.01 in ten-thousandths: used when no table or no range applies.
inline constexpr int kDefaultPriceTick = 100;
// No lowest price: a price without a table steps as far down as it is asked.
inline constexpr double kNoPriceFloor = -std::numeric_limits<double>::infinity();

// The name a screen's handler receives its table's ranges under (lParam: a
// const std::vector<JumpPointRule>*, valid during the call only).
inline constexpr char16_t kJumpPointListMessage[] = u"send.Jump.Point.List";

// The tick table's name for a symbol, asked of the quote module; empty when none applies.
CString GetTickRule(CString symbol);
// Steps the price in the control's title by the symbol's tick (`up` 1 up, 0 down), shows the new text
// and gives the control the focus mark. Nothing for a control without a title.
void StepOrderPrice(CString symbol, CControlBase* priceControl, int up);
// Gives `target` the ranges of the symbol's table (OnDuiMessage with the name above); nothing when the
// symbol has no table.
void SendJumpPointList(CString symbol, CDuiHandler* target);

namespace shell {

// The table name for a symbol of that market type (what GetTickRule decides once the type is known).
CString TickRuleFor(const CString& symbol, const CString& marketType, const JumpPointTables& tables);

// The tick for `price` in a table: the first range, in order, that holds the price (up: from its lower
// bound to 0.01 below its upper bound, so a price on a bound steps up by the range above it; down:
// bounds included, so it steps down by the range below). The default tick without a table, without a
// range, or for a range whose tick is not positive.
int TickForPrice(const JumpPointEntry* table, double price, bool up);

// The lowest price a table allows: the lowest bound of its ranges, as stored. A service table's first
// range reaches down to its open bound (-99999), so prices below 0 (spreads) step as any other;
// kNoPriceFloor without a table or without a finite bound.
double LowestPrice(const JumpPointEntry* table);

// The price one tick up or down, as the order screen shows it: a price off the tick grid goes to the
// neighbouring grid point in that direction, below 0 too (a negative price counts in ten-thousandths
// by its size, as a positive one), and no step goes below `lowest` (a price below it steps to it).
// Digits by the tick: none from 1 upwards (10000), one for a multiple of 0.1, two for a multiple of
// 0.01, three for a multiple of 0.001, else four. Empty for a price too large to step (beyond 1e12) or
// not finite.
CString StepPriceText(double price, int tick, bool up, double lowest = kNoPriceFloor);

// The quote module's market type of a symbol; a test may answer in its place (null: the module again).
using MarketTypeSource = std::function<CString(const CString& symbol)>;
void SetMarketTypeSourceForTesting(MarketTypeSource source);

}  // namespace shell
