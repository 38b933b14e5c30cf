/*
 * Moves an order price to a neighbouring step of its market's price table. Market type and symbol
 * pick a rule name, the rule picks a table of price ranges, and the range holding the price gives
 * the step; StepPriceText then calculates in whole ten-thousandths and StepOrderPrice writes the
 * text back to the control. Tables are read only inside ReadJumpPointTables callbacks, and the
 * market type is fetched before each of them.
 */
#include "shell/PriceTicks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiHandler.h"
#include "shell/AppServices.h"
#include "shell/PluginModules.h"

namespace {

// Allocated once and never deleted, so it stays usable while other statics are being destroyed.
shell::MarketTypeSource& TestMarketTypeSource() {
    static auto* source = new shell::MarketTypeSource;
    return *source;
}

// A source set for testing comes before the module. With neither, the type is empty, which
// TickRuleFor turns into an empty rule.
CString MarketTypeOf(const CString& symbol) {
    if (const shell::MarketTypeSource& source = TestMarketTypeSource()) return source(symbol);
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    if (!modules || !modules->Quote().GetStockMarketType) return CString();
    return modules->Quote().GetStockMarketType(symbol);
}

bool IsOneOf(const CString& text, std::initializer_list<const char16_t*> values) {
    for (const char16_t* value : values) {
        if (text == value) return true;
    }
    return false;
}

CString WithoutStars(CString symbol) {
    symbol.Remove(u'*');
    return symbol;
}

// Integer division rounding towards minus infinity, so that a negative price off the grid steps to
// its neighbours like a positive one does.
int64_t FloorDivide(int64_t value, int64_t divisor) {
    // C++ division truncates towards zero: -7 / 5 gives -1 with a remainder, and as the signs
    // differ the quotient drops to -2. 7 / 5 stays 1.
    int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
    return quotient;
}

// A price in ten-thousandths; a value just below a multiple of 0.0001 (binary rounding of the text)
// counts as that multiple.
int64_t TenThousandths(double price) {
    // Scales to hundred-thousandths, adds one and drops the last digit: 114999 becomes 115000 / 10
    // = 11500, the same as 115000 itself gives. Working on the absolute value makes a negative
    // price mirror the positive one.
    const auto scaled = static_cast<int64_t>(std::trunc(100000.0 * std::fabs(price)));
    return price >= 0 ? (scaled + 1) / 10 : -((scaled + 1) / 10);
}

// The copy of the symbol's table ranges, or nothing; the tables are read under their lock and never
// kept beyond it.
bool CopyTableOf(const CString& symbol, std::vector<JumpPointRule>& ranges) {
    // Asked before the tables are locked, so the quote module is not called while they are held.
    const CString marketType = MarketTypeOf(symbol);
    return ReadJumpPointTables([&](const JumpPointTables& tables) {
        const CString rule = shell::TickRuleFor(symbol, marketType, tables);
        const JumpPointEntry* table = FindJumpPointEntry(JumpPointsForMarketType(tables, marketType), rule);
        if (!table) return false;
        ranges = table->rules;
        return true;
    });
}

}  // namespace

namespace shell {

void SetMarketTypeSourceForTesting(MarketTypeSource source) { TestMarketTypeSource() = std::move(source); }

// The rule is the whole market type when its last two characters are in the list of its class,
// otherwise the rule of the class: "010B" stays "010B", "01ZZ" becomes "01". A class not handled
// here gives an empty rule.
CString TickRuleFor(const CString& symbol, const CString& marketType, const JumpPointTables& tables) {
    const CString marketClass = marketType.Left(2);
    const CString sub = marketType.GetLength() >= 2 ? marketType.Right(2) : CString();
    if (marketClass == u"06") return symbol.Left(2) == u"AU" ? CString(u"06GD") : CString(u"06");
    if (marketClass == u"01") {
        return IsOneOf(sub, {u"0H", u"0B", u"0C", u"0I", u"0J", u"0K", u"0L", u"0F", u"0G", u"0P"}) ? marketType
                                                                                                    : CString(u"01");
    }
    // The list of class 01 without "0G", so "020G" falls back to "02".
    if (marketClass == u"02") {
        return IsOneOf(sub, {u"0H", u"0B", u"0C", u"0I", u"0J", u"0K", u"0L", u"0F", u"0P"}) ? marketType
                                                                                             : CString(u"02");
    }
    if (marketClass == u"07") {
        return IsOneOf(sub, {u"02", u"03", u"04", u"06", u"07"}) ? marketType : CString(u"07");
    }
    if (marketClass == u"08") return IsOneOf(sub, {u"02", u"03"}) ? marketType : CString(u"08");
    if (marketClass == u"09") return u"09";
    if (marketClass == u"03") {
        const CString plain = WithoutStars(symbol);
        // Two characters name a future, except that "MTX" needs three: "MTXA1" gives "MTX",
        // "TXFA1" gives "TX". A prefix without a table entry uses "Stock".
        const CString prefix = plain.Left(plain.Left(3) == u"MTX" ? 3 : 2);
        CString rule = FindJumpPointEntry(tables.FutureJumpPoints, prefix) ? prefix : CString(u"Stock");
        // This comes last because it overrides the prefix, whether or not that had an entry.
        if (sub == u"07") rule = u"ETF";
        return rule;
    }
    if (marketClass == u"04") {
        CString prefix = WithoutStars(symbol).Left(3);
        // Option symbols starting with "TX" share one entry, so "TX1" is looked up as "TXO".
        if (prefix.Left(2) == u"TX") prefix = u"TXO";
        return FindJumpPointEntry(tables.OptionJumpPoints, prefix) ? prefix : CString(u"Stock");
    }
    return CString();
}

// The first range that fits wins, so table order matters. On a shared boundary the direction
// decides: with ranges 10 to 50 and 50 to 100, a price of 50 going up fails the first (50 <=
// 49.99) and takes the second range's step, while going down it takes the first's.
int TickForPrice(const JumpPointEntry* table, double price, bool up) {
    if (!table) return kDefaultPriceTick;
    for (const JumpPointRule& range : table->rules) {
        const bool inside =
            up ? (range.from <= price && price <= range.to - 0.01) : (range.from <= price && price <= range.to);
        if (!inside) continue;
        // A range without a usable step (a table entry without "u") steps by the default.
        return range.tick > 0 ? range.tick : kDefaultPriceTick;
    }
    return kDefaultPriceTick;
}

double LowestPrice(const JumpPointEntry* table) {
    // Infinity stands for nothing found yet; if it survives the loop, the table was missing or had
    // no finite lower bound.
    double lowest = std::numeric_limits<double>::infinity();
    if (table) {
        for (const JumpPointRule& range : table->rules) {
            if (std::isfinite(range.from)) lowest = std::min(lowest, range.from);
        }
    }
    return std::isfinite(lowest) ? lowest : kNoPriceFloor;
}

CString StepPriceText(double price, int tick, bool up, double lowest) {
    // The limit keeps the conversion in TenThousandths within int64_t: 1e12 times 100000 is 1e17,
    // and the type holds about 9.2e18.
    if (!std::isfinite(price) || std::fabs(price) > 1e12) return CString();
    if (tick <= 0) tick = kDefaultPriceTick;
    const int64_t v = TenThousandths(price);
    // With a tick of 500, 10.02 is v = 100200 and q = 200: up gives 100500 (10.05), down gives
    // 100000 (10.00). A price already on the grid, such as 10.05, would stay put going down, so a
    // whole tick is taken off instead.
    const int64_t q = FloorDivide(v, tick);
    int64_t stepped = 0;
    if (up) {
        stepped = (q + 1) * tick;
    } else {
        stepped = q * tick;
        if (stepped == v) stepped = v - tick;
    }
    // Applied after the step in both directions, so even a step up from far below the floor lands
    // on it. The clamp bounds the conversion just as the check on price does.
    if (std::isfinite(lowest)) stepped = std::max(stepped, TenThousandths(std::clamp(lowest, -1e12, 1e12)));

    CString text;
    const double result = static_cast<double>(stepped) / 10000.0;
    // The number of decimals follows the tick, not the price: 500 is a multiple of 100 and prints
    // two, 250 is not and needs three to show 0.025.
    if (tick >= 10000) {
        text.Format(u"%lld", static_cast<long long>(stepped / 10000));
    } else if (tick >= 1000) {
        text.Format(tick % 1000 == 0 ? u"%.1f" : u"%.2f", result);
    } else if (tick >= 100) {
        text.Format(tick % 100 == 0 ? u"%.2f" : u"%.3f", result);
    } else if (tick >= 10) {
        text.Format(tick % 10 == 0 ? u"%.3f" : u"%.4f", result);
    } else {
        text.Format(u"%.4f", result);
    }
    return text;
}

}  // namespace shell

CString GetTickRule(CString symbol) {
    const CString marketType = MarketTypeOf(symbol);
    return ReadJumpPointTables(
        [&](const JumpPointTables& tables) { return shell::TickRuleFor(symbol, marketType, tables); });
}

void StepOrderPrice(CString symbol, CControlBase* priceControl, int up) {
    auto* control = dynamic_cast<CControlBaseFont*>(priceControl);
    if (!control) return;
    const double price = wtof16(control->GetTitle());
    const CString marketType = MarketTypeOf(symbol);
    // The floor leaves the callback by reference and the tick as its result. Both are plain
    // numbers, so the table pointer is not used once the read is over.
    double lowest = kNoPriceFloor;
    const int tick = ReadJumpPointTables([&](const JumpPointTables& tables) {
        const CString rule = shell::TickRuleFor(symbol, marketType, tables);
        const JumpPointEntry* table = FindJumpPointEntry(JumpPointsForMarketType(tables, marketType), rule);
        lowest = shell::LowestPrice(table);
        return shell::TickForPrice(table, price, up != 0);
    });
    const CString text = shell::StepPriceText(price, tick, up != 0, lowest);
    // An empty text means the price could not be stepped; title and focus then stay as they were.
    if (text.IsEmpty()) return;
    control->SetTitleAndRedraw(text);
    control->SetControlFocus(TRUE);
}

void SendJumpPointList(CString symbol, CDuiHandler* target) {
    if (!target) return;
    // The handler gets a copy that lives for the call: the process-wide tables stay unlocked while it
    // runs, so a refill of the tables on a worker never waits for a screen.
    std::vector<JumpPointRule> ranges;
    // A symbol without a table sends no message, while a table without ranges still sends an empty
    // vector.
    if (!CopyTableOf(symbol, ranges)) return;
    // The address is good only during this call; a handler that needs the ranges later must copy
    // them.
    target->DeliverDuiMessage(0, kJumpPointListMessage, 0, 0, reinterpret_cast<LPARAM>(&ranges));
}
