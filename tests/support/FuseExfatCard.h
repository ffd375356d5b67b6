#pragma once
// A small exFAT card image mounted through the FUSE driver, as some systems
// mount memory cards: a file system without hard links that refuses the
// no-replace flag of rename. Needs root, /dev/fuse, a loop device and the
// exFAT tools; the card is unmounted when the object goes.

#include <QString>
#include <QTemporaryDir>

class FuseExfatCard {
public:
    FuseExfatCard();
    ~FuseExfatCard();
    FuseExfatCard(const FuseExfatCard&) = delete;
    FuseExfatCard& operator=(const FuseExfatCard&) = delete;

    bool mounted() const { return m_ready; }
    // Why the card is not mounted; empty when it is.
    QString whyNot() const { return m_whyNot; }
    // The card's top folder, with a "/" at the end.
    QString path() const { return m_dir.filePath(QStringLiteral("card/")); }

private:
    bool mount();
    // True also when that can't be told: a driver that died answers no stat.
    bool mountedAtPath() const;

    QTemporaryDir m_dir;
    QString m_whyNot;
    bool m_needsUnmount = false;
    bool m_ready = false;
};
