#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "repositories/content/content_marks.h"

#include <QByteArray>

#include <memory>

// Turns a provider's list (a JSON array as text) into records in one pass, without building a
// document tree: text fields stay views into the JSON buffer, which the records keep alive.
// Pure and thread-safe; meant to run on a worker thread.
namespace ProviderListDecoder {

enum class Status {
    Invalid,    // not JSON, not an array, or too deep: treated as nothing at all
    EmptyArray, // a valid, empty array
    Failed,     // an element did not make a record: the whole list counts as empty
    Ok,
};

template <typename List>
struct Result {
    Status status = Status::Invalid;
    List list;
};

// Room the parser may read past the end of the text.
qsizetype paddingBytes();
// Wraps the text for the decoders, growing its spare capacity to the padding when needed.
std::shared_ptr<const QByteArray> prepare(QByteArray text);

// Categories without the synthetic ones: {"category_id", "category_name"} elements.
Result<CategoryModelList> decodeCategories(std::shared_ptr<const QByteArray> json);
// get_vod_streams elements; marks give liked, watched and the resume fraction.
Result<ContentModelList> decodeMovies(std::shared_ptr<const QByteArray> json, const ListMarks &marks);
// get_series elements; marks give liked and watched.
Result<ContentModelList> decodeSeries(std::shared_ptr<const QByteArray> json, const ListMarks &marks);
// get_live_streams elements, read as the channel record's own keys.
Result<ChannelModelList> decodeChannels(std::shared_ptr<const QByteArray> json, const ListMarks &marks);

} // namespace ProviderListDecoder
