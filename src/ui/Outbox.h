#pragma once

#include "service/ClassModel.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class QJsonDocument;

namespace platform {
class ViewController;
struct Error;
} // namespace platform

// What a teacher sends from a composer that closes at once stays hers on the
// phone until the server has taken all of it: the composer hands it here as
// a letter, which is written to the sandbox (text, choices, copies of the
// pictures and the clip) before the composer goes, then sent behind it. The
// pictures are stored one by one and each stored one is remembered, so a
// retry sends only what is missing; the publish itself goes only once every
// picture is stored, never with one left out. A failure says so on the
// banner and offers to send again or to edit; a letter that did not go (a
// failure, or the app ended before the reply) is offered again when its list
// opens, as long as it is kept. Main thread only.
class Outbox final
{
public:
    Outbox() = delete;

    struct Letter
    {
        QString id;
        QString kind;
        QJsonObject fields;  // the composer's own: text, classes, type ...
        QStringList pictures; // the kept copies, in the composer's order
        QString clip;        // the kept clip, if any
        QString clipCover;   // its cover picture, if any
        QString failure;     // what went wrong last; empty when it never came back
        [[nodiscard]] QString text() const { return fields.value(QStringLiteral("text")).toString(); }
    };

    // How the server answered the publish: `taken` when it has the letter;
    // the banner and the toast say so either way (empty: nothing said).
    struct Outcome
    {
        bool taken = false;
        QString banner;
        QString toast;
        QJsonObject reply;
    };
    // The common answer to a publish: "发表成功", or why not.
    [[nodiscard]] static Outcome outcomeOfPublish(const QJsonDocument &json, const std::optional<platform::Error> &error);

    using Publish = std::function<void(const Letter &letter, const QStringList &images, const QStringList &thumbnails,
                                       std::function<void(const Outcome &)> done)>;

    enum class PictureServer { Image, School };

    // One kind of letter: its composer's steps.
    struct Kind
    {
        QString name;            // the kind's key on the phone
        QString title;           // what the teacher calls it: "班级通知"
        QString running;         // the banner while it goes
        PictureServer pictureServer = PictureServer::Image;
        QString pictureFailedBanner = QStringLiteral("图片上传失败，请重试...");
        QString pictureFailedToast;
        Publish publish;
        // Opens the composer again with the letter, over `list`.
        std::function<void(const Letter &letter, platform::ViewController *list)> edit;
    };

    // What the list that offers the letter does once it went.
    using Sent = std::function<void(const Letter &letter, const QJsonObject &reply)>;

    // Keeps the letter, then sends it. `pictures` are QImages or picture
    // files, `replacing` the letter being edited, which goes once this one
    // is kept. `list` (may be null) is the list it is offered on when it
    // fails. False, and nothing sent, when the phone could not keep it.
    [[nodiscard]] static bool post(const Kind &kind, const QJsonObject &fields, const QVariantList &pictures,
                                   const QString &clip, const QImage &clipCover, const QString &replacing,
                                   platform::ViewController *list, Sent sent = {});

    // Her letters of `kind` not on their way: each offered on `list`, one alert at a time.
    static void offerUnsent(const Kind &kind, platform::ViewController *list, Sent sent = {});
    // Sends a kept letter again.
    static void resend(const Kind &kind, const QString &id, platform::ViewController *list, Sent sent = {});

    // The signed-in teacher's kept letters of `kind`, oldest first.
    [[nodiscard]] static QList<Letter> letters(const QString &kind);
    [[nodiscard]] static bool isSending(const QString &id);

    // The chosen classes as a letter keeps them (its field "classes").
    [[nodiscard]] static QJsonArray keepClasses(const QList<ClassModel> &classes);
    [[nodiscard]] static QList<ClassModel> classesOf(const Letter &letter);

    // A letter whose field of this name is true has its pictures stamped
    // with the school's mark on the way.
    static inline const QString kWatermarkField = QStringLiteral("watermark");
    static inline const QString kSaveFailed = QStringLiteral("保存失败，请重试");
    static inline const QString kInterrupted = QStringLiteral("上次没有发送完成");
    static inline const QString kUnsentTitle = QStringLiteral("%1未发出");
    static inline const QString kLater = QStringLiteral("稍后");
    static inline const QString kEdit = QStringLiteral("编辑");
    static inline const QString kResend = QStringLiteral("重新发送");
};
