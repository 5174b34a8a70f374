#pragma once

#include "blocs/episods/episods_state.h"
#include "models/content_model.h"
#include "models/contents_type.h"
#include "models/episod_model.h"
#include "platform/media/mpv_player.h"
#include "shared/widgets/page.h"
#include "views/widgets/player_control_bar.h"

#include <QPointer>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class BackgroundWidget;
#include "views/contents/player_strip.h"
class VideoView;

// The full-window page that plays one movie (kind movie, a ContentModel), one episode (kind
// episod, an EpisodModel; the series state holds its season) or one local video file (kind file,
// the path), with the control bar over the video.
//
// Hosting: push it on the navigator and await the push if you need to know when it closed:
//   QCoro::Task<void> shown = nav->push(PlayerScreen::forMovie(movie));   // or forEpisod / forFile
//   co_await shown;   // the page has closed; marks and resume positions are stored
// The page owns its own engine instance (32 MiB) and disposes it when it closes. It asks once per
// title whether to resume from the stored fraction, writes the resume position on back and before
// every skip (never for files), skips within the movie's category (content state order), the
// episode's season (series state) or the file's folder (listed off the UI thread), and hides its
// title bar while the picture-in-picture window is on. The series state's selected episode
// follows the skips, so the series page shows the new selection when it is back in front.
class PlayerScreen : public Page
{
    Q_OBJECT
public:
    PlayerScreen(ContentsType contentType, const PlayerContent &content, QWidget *parent = nullptr);
    ~PlayerScreen() override;

    static PlayerScreen *forMovie(const ContentModelPtr &movie);
    static PlayerScreen *forEpisod(const EpisodModelPtr &episod);
    static PlayerScreen *forFile(const QString &path);

    // The episodes of the season selected in the series state, in its order.
    static EpisodModelList seasonEpisods(const EpisodsState &state);

    ContentsType contentType() const { return m_contentType; }
    const PlayerContent &content() const { return m_content; }
    QString address() const { return m_address; }
    const QStringList &folderFiles() const { return m_folderFiles; }
    bool isFolderListed() const { return m_folderListed; }
    double resumeFraction() const { return m_resumeFraction; }
    bool resumeAsked() const { return m_resumeAsked; }
    bool listShown() const { return m_strip != nullptr; }
    bool titleBarShown() const { return m_titleBarShown; }
    MpvPlayer *engine() const { return m_engine.data(); }
    VideoView *videoView() const { return m_view; }
    PlayerControlBar *controlBar() const { return m_bar.data(); }
    PlayerStrip *strip() const { return m_strip.data(); }

    // Previous/next title, or the title at a strip index (chosenIndex >= 0).
    void onSkip(bool next, int chosenIndex = -1);
    // Writes the resume position of the title now playing (not for files).
    void addToContinue();
    // The control bar's back: save, then close the page.
    void goBack();
    void showList();
    // The strip's choice: it is closed first; -1 only closes, any other index skips to it.
    void closeList(int choice);

signals:
    // The folder of a local file has been listed (skipping and the file strip use it).
    void folderListed();
    // A new title plays (after a skip).
    void contentChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void pageActivated() override;

private:
    QCoro::Task<void> listFolder(QString path);
    void open(bool selectSubtitles);
    void onPosition(double seconds);
    void askResume();
    void layoutVideo();
    void updateBar();

    QPointer<MpvPlayer> m_engine;
    ContentsType m_contentType;
    PlayerContent m_content;
    QString m_address;
    QStringList m_folderFiles;
    bool m_folderListed = false;
    std::optional<std::pair<bool, int>> m_pendingSkip;
    double m_resumeFraction = 0.0;
    bool m_resumeAsked = false;
    bool m_titleBarShown = true;
    bool m_closing = false;
    BackgroundWidget *m_frame = nullptr;
    QWidget *m_stage = nullptr;
    VideoView *m_view = nullptr;
    QPointer<PlayerControlBar> m_bar;
    QPointer<PlayerStrip> m_strip;
};
