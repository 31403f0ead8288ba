/*
 * Holds the process's one decode budget, built on first use; a BudgetShare takes bytes from it,
 * waiting until they fit, and returns them when destroyed.
 */
#include "decodebudget_p.h"

namespace PictureCodec {

DecodeBudget &DecodeBudget::instance()
{
    static DecodeBudget budget;
    return budget;
}

struct BudgetShare::Held
{
    explicit Held(qint64 bytes)
        : share(DecodeBudget::instance(), bytes)
    {}
    DecodeBudget::Share share;
};

BudgetShare::BudgetShare(qint64 bytes)
    : d(std::make_unique<Held>(bytes))
{}

BudgetShare::~BudgetShare() = default;

} // namespace PictureCodec
