#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/contents_type.h"
#include "models/episod_model.h"
#include "models/program_model.h"
#include "repositories/player/player_engine.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class StorageRepository;

// Appearance of the player controls that sit around the video view: a thin seek bar that
// thickens under the mouse, and white buttons.
struct PlayerControlsTheme {
    double seekBarHeight = 3.0;        // resting height, logical pixels
    double seekBarHoverHeight = 6.0;   // under the mouse
    double thumbSize = 0.0;            // resting thumb diameter (hidden)
    double thumbHoverSize = 14.0;
    int animationMs = 150;             // height and thumb changes
    QColor playedColor = QColor::fromRgba(0xFFFFFFFF);
    QColor thumbColor = QColor::fromRgba(0xFFFFFFFF);
    QColor remainingColor = QColor::fromRgba(0x3DFFFFFF);   // dim white
    QColor bufferedColor = QColor::fromRgba(0x70FFFFFF);    // dim white, brighter than the rest
    QColor buttonColor = QColor::fromRgba(0xFFFFFFFF);
};

// The process-wide playback service: stream addresses, the active playlist's history lists,
// the subtitle and picture-in-picture preferences, small engine steps and the track choices.
//
// Threading: UI thread only. Reads and writes go through locator<StorageRepository>() (history in
// the active playlist's data box, preferences in the core box). History operations never fail
// towards the caller: a closed box or bad input yields false and leaves the list as it was.
class PlayerRepository
{
public:
    // Shows the track chooser for the control bar: title, the kept tracks, the index of the
    // engine's current track in them (-1 when absent); onChosen gets the confirmed track.
    // Registered by the user interface at start-up.
    using TrackDialogPresenter =
        std::function<void(QObject *context, const QString &title, const MediaTrackList &tracks,
                           int currentIndex, std::function<void(const MediaTrack &)> onChosen)>;

    PlayerRepository() = default;

    // --- history lists (active playlist's data box)
    // Each one reads, changes and writes its list before it returns (the task is complete when
    // the call returns), so two operations on one list never interleave.
    // Toggles id in the favourites of movie, episod ("seriesId-episodeId"), series or channel.
    QCoro::Task<bool> liked(ContentsType contentType, QString id);
    // Whether id is in the stored favourites of that kind now.
    bool isLiked(ContentsType contentType, const QString &id) const;
    // Puts id at the front of the watched list of that kind unless it is already there.
    QCoro::Task<bool> watched(ContentsType contentType, QString id);
    // Replaces the resume entry of id and puts it first: episod uses "seriesId:episodeId"
    // in "continue-watch-episods", every other kind "continue-watch-movies".
    QCoro::Task<bool> saveToContinueWatching(ContentsType contentType, QString id, double fraction);
    // Removes the resume entry of a movie (episode entries are never removed here).
    QCoro::Task<bool> removeFromContinueWatching(QString id);

    // The list rules themselves, on the stored form (an empty stored text reads as [""]).
    static QStringList toggledEntry(QStringList list, const QString &id);
    static QStringList watchedEntry(QStringList list, const QString &id);
    static QStringList resumeEntry(QStringList list, const QString &id, double fraction);
    static QStringList withoutResumeEntry(QStringList list, const QString &id);

    // --- stream addresses of the active Xtream account; credentials are percent-encoded
    // (letters and digits stay as they are). kind: "live", "movie" or "series"; live is always .ts.
    QString getPlayUrl(const QString &kind, const QString &id, const QString &extension) const;
    // Catch-up address; empty when start or end is not a decimal number or end lies before start.
    QString getProgramPlayUrl(const QString &channelId, const ProgramModel &program) const;
    // Addresses of records, following M3U mode (the record's own address) as the players do.
    QString channelUrl(const ChannelModel &channel) const;
    QString movieUrl(const ContentModel &movie) const;
    QString episodUrl(const EpisodModel &episod) const;
    // Catch-up of a channel's programme; in M3U mode the channel's own (live) address.
    QString programUrl(const ChannelModel &channel, const ProgramModel *program) const;
    // Request headers the record's stream needs, for PlayerEngine::open: a playlist's own for
    // its entries in M3U mode (the channel's also for its catch-up), none for Xtream accounts.
    QString channelHeaders(const ChannelModel &channel) const;
    QString movieHeaders(const ContentModel &movie) const;
    QString episodHeaders(const EpisodModel &episod) const;

    // --- preferences (core box)
    bool getSubtitleEnabled() const;
    double getSubtitleSize() const;
    QColor getSubtitleColor(bool background) const;
    int getPicturePostion() const;
    double getPictureSize() const;

    // --- engine steps; they read the engine's state as it is now
    void volumUp(PlayerEngine &engine) const;
    void volumDown(PlayerEngine &engine) const;
    void seekForward(PlayerEngine &engine) const;
    void seekPreview(PlayerEngine &engine) const;

    // --- track choices
    // Keeps, in order, the "no" and "auto" entries and tracks with a title or a language.
    static MediaTrackList filterTracks(const MediaTrackList &tracks);
    // Whether a kept list offers anything beyond "no" and "auto".
    static bool hasChoosableTracks(const MediaTrackList &kept);
    static int indexOfTrack(const MediaTrackList &tracks, const QString &id);
    // The control bar's dialogs: a toast when nothing can be chosen, else the presenter.
    void setSubtitle(QObject *context, PlayerEngine &engine, std::function<void(const MediaTrack &)> onChosen);
    void setAutioTrack(QObject *context, PlayerEngine &engine, std::function<void(const MediaTrack &)> onChosen);
    void setTrackDialogPresenter(TrackDialogPresenter presenter) { m_presenter = std::move(presenter); }

    // The controls appearance the players install around their video views.
    PlayerControlsTheme setPlayerTheme() const { return PlayerControlsTheme{}; }

    // Percent-encodes one address component; unreserved characters stay byte-identical.
    static QString encodeComponent(const QString &text);

private:
    bool likedNow(ContentsType contentType, const QString &id);
    bool watchedNow(ContentsType contentType, const QString &id);
    bool saveToContinueWatchingNow(ContentsType contentType, const QString &id, double fraction);
    bool removeFromContinueWatchingNow(const QString &id);
    bool updateList(const char *key, const std::function<std::optional<QStringList>(QStringList)> &change);
    void showTrackDialog(QObject *context, const MediaTrackList &all, const QString &current,
                         const char *titleKey, const char *emptyKey,
                         std::function<void(const MediaTrack &)> onChosen);

    TrackDialogPresenter m_presenter;
};
