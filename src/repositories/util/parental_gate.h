#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// The one place that decides whether opening a category or an item needs the parental PIN, and
// asks for it. Every page opens categories and items through it: a click, a key, a drop, a list
// narrowed by a search, the search page, the favourites page and the catch-up pages alike.
//
//   const bool go = co_await ParentalGate::pass({category->title, item->title, shownIn->title});
//
// Threading: UI thread only.
namespace ParentalGate {

struct Opening {
    // The category being opened, or the item's own category (empty when unknown).
    QString category;
    // The item being opened; empty when a category opens.
    QString item;
    // The category the item is listed in on the asking page. Its items need no second PIN when
    // its own title is adult (it was unlocked to get there); empty when there is none.
    QString within;
};

bool needsPin(const Opening &opening);

// The prompt: true after the right PIN. Without one the utility service's dialog asks; tests
// install their own answer.
using Prompt = std::function<QCoro::Task<bool>()>;
void setPrompt(Prompt prompt);

// True when the opening may go on: at once, or after the right PIN.
QCoro::Task<bool> pass(Opening opening);

// The same for callers that are not coroutines: runs `go` after a pass; nothing on a refusal.
// `go` must guard its own captures (the prompt may outlive the caller).
void open(Opening opening, std::function<void()> go);

} // namespace ParentalGate
