#include "console/sheet/KGSheetTexts.h"

#include "support/KGLocalizationStore.h"

namespace lumivane::KGSheetTexts {

QString inLanguage(KGDisplaySenderLanguage language, const char* it, const char* en, const char* de,
                   const char* fr, const char* zh) {
    switch (language) {
    case KGDisplaySenderLanguage::italian:
        return QString::fromUtf8(it);
    case KGDisplaySenderLanguage::german:
        return QString::fromUtf8(de);
    case KGDisplaySenderLanguage::french:
        return QString::fromUtf8(fr);
    case KGDisplaySenderLanguage::chinese:
        return QString::fromUtf8(zh);
    case KGDisplaySenderLanguage::english:
        break;
    }
    return QString::fromUtf8(en);
}

namespace {

using L = KGDisplaySenderLanguage;

QString pick(L language, const char* it, const char* en, const char* de, const char* fr, const char* zh) {
    return inLanguage(language, it, en, de, fr, zh);
}

QString pickEnZh(L language, const char* en, const char* zh) {
    return QString::fromUtf8(language == L::chinese ? zh : en);
}

} // namespace

QString keyed(std::string_view key, KGDisplaySenderLanguage language) {
    return QString::fromStdString(KGLocalizationStore::shared().string(key, language));
}

QString connectionTitle(L l) {
    return pick(l, "Connessione", "Connection", "Verbindung", "Connexion", "连接");
}

QString outputTitle(L l) {
    return pick(l, "Uscita", "Output", "Ausgabe", "Sortie", "输出");
}

QString diagnosticsTitle(L l) {
    return pick(l, "Diagnostica", "Diagnostics", "Diagnose", "Diagnostic", "诊断");
}

QString headerSubtitle(L l) {
    return pick(l, "Configura trasporto, output e diagnostica senza sporcare la dashboard principale.",
                "Connection, output and diagnostics for this receiver.",
                "Transport, Ausgabe und Diagnose konfigurieren, ohne das Haupt-Dashboard zu überladen.",
                "Configurez le transport, la sortie et le diagnostic sans encombrer le tableau de bord "
                "principal.",
                "这台接收端的连接、输出和诊断。");
}

QString doneButton(L l) {
    return pick(l, "Nascondi impostazioni", "Done", "Einstellungen ausblenden", "Masquer les réglages",
                "完成");
}

QString transportTitle(L l) {
    return pick(l, "Trasporto", "Transport", "Transport", "Transport", "传输");
}

QString interfaceTitle(L l) {
    return pick(l, "IP locale", "Local interface IP", "Lokale Interface-IP", "IP de l’interface locale",
                "本机接口 IP");
}

QString transportDetails(L l) {
    return pick(
        l,
        "Scegli il percorso di rete per questa sessione. Thunderbolt Bridge resta il profilo "
        "raccomandato; Network Link e sperimentale.",
        "Thunderbolt is fastest. Over a network the picture can lag or drop.",
        "Wähle den Netzwerkpfad für diese Sitzung. Thunderbolt Bridge bleibt die empfohlene Option; "
        "Network Link ist experimentell.",
        "Choisissez le chemin réseau de cette session. Thunderbolt Bridge reste le profil recommandé ; "
        "Network Link est expérimental.",
        "雷雳最快。走网络时画面可能延迟或掉帧。");
}

QString interfaceDetails(L l) {
    return pick(l, "L'interfaccia locale determina da quale indirizzo il sender apre la connessione.",
                "The address on this computer that the connection starts from.",
                "Die lokale Schnittstelle bestimmt, an welche Quelladresse der Sender beim Verbindungsaufbau "
                "bindet.",
                "L’interface locale détermine l’adresse source à laquelle le sender se lie avant d’ouvrir la "
                "connexion.",
                "连接从这台电脑的哪个地址发出。");
}

QString receiverDetails(L l) {
    return pick(l, "Scegli un receiver trovato, oppure scrivi il suo indirizzo qui sotto.",
                "Choose a receiver that was found, or type its address below.",
                "Wähle einen gefundenen Empfänger oder gib unten seine Adresse ein.",
                "Choisissez un receiver trouvé, ou saisissez son adresse ci-dessous.",
                "选择已找到的接收端，或在下面输入它的地址。");
}

QString addressDetails(L l) {
    return pick(
        l, "Indirizzo diretto del receiver. Puoi usare IP Thunderbolt o LAN a seconda del trasporto.",
        "The receiver’s address: its Thunderbolt Bridge address over the cable, or its local network "
        "address.",
        "Direkte Empfängeradresse. Je nach gewähltem Transport kann eine Thunderbolt- oder LAN-IP "
        "verwendet werden.",
        "Adresse directe du receiver. Vous pouvez utiliser une IP Thunderbolt ou LAN selon le transport "
        "sélectionné.",
        "接收端的地址：用雷雳线时填雷雳网桥地址，走网络时填局域网地址。");
}

QString pictureHint(L l) {
    return pickEnZh(l, "Change it under Picture in the tray menu.", "在托盘菜单的「画面」里改。");
}

QString soundHint(L l) {
    return pickEnZh(l, "Change it under Sound in the tray menu.", "在托盘菜单的「声音」里改。");
}

QString roleHint(L l) {
    return pickEnZh(l, "Change it in Settings › Keyboard & Mouse.", "在「设置 › 键盘与鼠标」里改。");
}

QString renderMatchingHint(L l) {
    return pickEnZh(l, "Lumivane turns this off so the receiver keeps its own desktop size.",
                    "Lumivane连接时总是关掉，桌面保持接收端原尺寸。");
}

QString renderMatchingTitle(L l) {
    return pick(l, "Rendering alla risoluzione dello stream", "Match render to stream",
                "Rendern in Stream-Auflösung", "Adapter le rendu au flux", "按码流分辨率渲染");
}

QString roleRowTitle(L l) {
    return pick(l, "Input Dockstation", "Share keyboard and mouse", "Input Dockstation",
                "Station d’accueil des entrées", "共享键盘和鼠标");
}

QString gestureRowTitle(L l) {
    return pick(l, "Cambio slave", "Moving between receivers", "Slave-Wechsel", "Changement de slave",
                "在多台接收端之间切换");
}

QString gestureHelp(L l) {
    return pick(
        l,
        "Decide come passare da uno slave all'altro quando 'Questo computer e Master' e attivo. In modalita "
        "nativa, il sistema continua a gestire normalmente il desktop del master. In modalita relay, "
        "Lumivane "
        "usa il bordo sinistro/destro dello schermo e le hotkey Ctrl+Option+Freccia Sinistra/Destra per "
        "spostare il controllo allo slave precedente o successivo.",
        "When this computer controls the receivers: either the system handles this computer’s desktop as "
        "usual, or the left and right screen edges and Control-Option-Left/Right Arrow move control to the "
        "previous or next receiver.",
        "Legt fest, wie die Steuerung von einem Slave zum anderen wechselt, wenn 'Dieser Computer ist "
        "Master' "
        "aktiv ist. Im nativen Modus verwaltet das System den Desktop des Masters normal weiter. Im "
        "Relay-Modus nutzt Lumivane den linken/rechten Bildschirmrand und die Hotkeys "
        "Ctrl+Option+Links/Rechts, "
        "um zum vorherigen oder nächsten Slave zu wechseln.",
        "Définit comment déplacer le contrôle d’un slave à l’autre lorsque « Cet ordinateur est Master » est "
        "actif. En mode natif, le système continue de gérer normalement le bureau du master. En mode relais, "
        "Lumivane utilise les bords gauche et droit de l’écran ainsi que les raccourcis "
        "Ctrl+Option+Gauche/Droite "
        "pour déplacer le contrôle vers le slave précédent ou suivant.",
        "用这台电脑控制接收端时：可以让系统照常管理这台电脑的桌面，也可以用屏幕左右边缘和 "
        "Control-Option-左/右箭头，把控制切到上一台或下一台接收端。");
}

QString onOff(bool on, L l) {
    return on ? pick(l, "On", "On", "Ein", "Activé", "开") : pick(l, "Off", "Off", "Aus", "Désactivé", "关");
}

QString roleTitle(KGInputControlRole role, L l) {
    switch (role) {
    case KGInputControlRole::off:
        return onOff(false, l);
    case KGInputControlRole::senderMaster:
        return pick(l, "Questo computer e Master", "Control the receiver from this computer",
                    "Dieser Computer ist Master", "Cet ordinateur est Master", "用这台电脑控制接收端");
    case KGInputControlRole::receiverMaster:
        break;
    }
    return pick(l, "Receiver e Master", "Control this computer from the receiver", "Empfänger ist Master",
                "Le receiver est Master", "用接收端控制这台电脑");
}

QString gestureTitle(KGInputGestureMode mode, L l) {
    if (mode == KGInputGestureMode::native)
        return pick(l, "Lascia il desktop nativo del master", "Use this computer’s desktop as usual",
                    "Desktop des Masters nativ lassen", "Conserver le bureau natif du master",
                    "照常使用这台电脑的桌面");
    return pick(l, "Usa bordi schermo e hotkey per cambiare slave", "Use screen edges and shortcuts",
                "Bildschirmränder und Hotkeys für Slave-Wechsel nutzen",
                "Utiliser les bords de l’écran et les raccourcis pour changer de slave",
                "用屏幕边缘和快捷键切换");
}

QString warningTitle(Warning w, L l) {
    switch (w) {
    case Warning::listenHere:
        return pick(l, "Manca il monitoraggio input sul sender",
                    "Input Monitoring is not allowed on this computer",
                    "Eingabeüberwachung fehlt auf dem Sender",
                    "La surveillance des entrées manque sur le sender", "这台电脑未允许「输入监控」");
    case Warning::accessibilityThere:
        return pick(l, "Manca Accessibilita sul receiver", "Accessibility is not allowed on the receiver",
                    "Bedienungshilfen fehlen auf dem Empfänger", "L’accessibilité manque sur le receiver",
                    "接收端未允许「辅助功能」");
    case Warning::accessibilityHere:
        return pick(l, "Il sender non puo ancora iniettare input",
                    "This computer can’t be controlled from the receiver yet",
                    "Der Sender kann noch keine Eingaben injizieren",
                    "Le sender ne peut pas encore injecter d’entrées", "这台电脑还不能被接收端控制");
    case Warning::listenThere:
        break;
    }
    return pick(l, "Manca Monitoraggio input sul receiver", "Input Monitoring is not allowed on the receiver",
                "Eingabeüberwachung fehlt auf dem Empfänger",
                "La surveillance des entrées manque sur le receiver", "接收端未允许「输入监控」");
}

QString warningBody(Warning w, L l) {
    switch (w) {
    case Warning::listenHere:
        return pick(
            l,
            "Per usare 'Questo computer e Master' con un'altra app in primo piano, il sender deve avere il "
            "monitoraggio input. Senza, alcuni tasti o eventi del puntatore possono andare persi.",
            "To control the receiver from this computer while another app is in front, this computer needs "
            "Input Monitoring. Without it, some keys or pointer events may be missed.",
            "Damit 'Dieser Computer ist Master' auch mit einer anderen App im Vordergrund funktioniert, "
            "braucht "
            "der Sender die Eingabeüberwachung. Ohne sie können Tasten oder Zeigerereignisse verloren gehen.",
            "Pour utiliser « Cet ordinateur est Master » avec une autre app au premier plan, le sender a "
            "besoin "
            "de la surveillance des entrées. Sans elle, des touches ou des événements du pointeur peuvent "
            "être "
            "perdus.",
            "要在其他 App "
            "位于前台时也稳定地用这台电脑控制接收端，这台电脑需要「输入监控」权限。没有它，部分按键和"
            "指针事件可能捕获不到。");
    case Warning::accessibilityThere:
        return pick(
            l,
            "Per 'Questo computer e Master' il receiver deve poter simulare clic e tasti. Sul receiver: "
            "Impostazioni › Privacy e sicurezza › Accessibilita › Lumivane Receiver.",
            "To control the receiver from this computer, the receiver must allow clicks and keystrokes. On "
            "the "
            "receiver: System Settings › Privacy & Security › Accessibility › Lumivane Receiver.",
            "Für 'Dieser Computer ist Master' muss der Empfänger Klicks und Tastatureingaben erlauben. Auf "
            "dem "
            "Empfänger: Einstellungen › Datenschutz & Sicherheit › Bedienungshilfen › Lumivane Receiver.",
            "Pour « Cet ordinateur est Master », le receiver doit autoriser les clics et la saisie. Sur le "
            "receiver : Réglages › Confidentialité et sécurité › Accessibilité › Lumivane Receiver.",
            "要用这台电脑控制接收端，接收端需要允许模拟点击和键盘输入。在接收端上：系统设置 › 隐私与安全性 › "
            "辅助功能 › Lumivane接收端。");
    case Warning::accessibilityHere:
        return pick(
            l,
            "Per usare 'Receiver e Master', questa app Lumivane sul sender deve essere autorizzata in "
            "Privacy e "
            "Sicurezza > Accessibilita. Apri le impostazioni, abilita l'app che stai usando e poi riapri la "
            "sessione. Le scorciatoie configurate richiedono inoltre una sola autorizzazione per controllare "
            "System Events.",
            "To control this computer from the receiver, allow Lumivane under Privacy & Security › "
            "Accessibility, then connect again. Shortcuts you set up also need a one-time permission to "
            "control "
            "System Events.",
            "Um 'Empfänger ist Master' zu verwenden, muss diese Lumivane-App auf dem Sender unter "
            "Datenschutz & "
            "Sicherheit > Bedienungshilfen erlaubt sein. Öffne die Einstellungen, aktiviere die wirklich "
            "verwendete App und öffne dann die Sitzung erneut. Konfigurierte Kurzbefehle benötigen außerdem "
            "einmalig die Erlaubnis, System Events zu steuern.",
            "Pour utiliser « Le receiver est Master », cette app Lumivane sur le sender doit être autorisée "
            "dans "
            "Confidentialité et sécurité > Accessibilité. Ouvrez les réglages, activez l’app que vous "
            "utilisez "
            "réellement, puis rouvrez la session. Les raccourcis configurés exigent aussi une autorisation "
            "unique "
            "pour contrôler System Events.",
            "要用接收端控制这台电脑，请在「隐私与安全性 › "
            "辅助功能」中允许Lumivane，然后重新连接。设置了快捷键的话，"
            "还需要允许一次它控制「System Events」。");
    case Warning::listenThere:
        break;
    }
    return pick(
        l,
        "Per 'Receiver e Master' il receiver deve poter leggere la propria tastiera e il mouse. Sul "
        "receiver: "
        "Impostazioni › Privacy e sicurezza › Monitoraggio input › Lumivane Receiver.",
        "To control this computer from the receiver, the receiver must be allowed to read its keyboard and "
        "mouse. On the receiver: System Settings › Privacy & Security › Input Monitoring › Lumivane "
        "Receiver.",
        "Für 'Empfänger ist Master' muss der Empfänger seine Tastatur und Maus lesen dürfen. Auf dem "
        "Empfänger: Einstellungen › Datenschutz & Sicherheit › Eingabeüberwachung › Lumivane Receiver.",
        "Pour « Le receiver est Master », le receiver doit pouvoir lire son clavier et sa souris. Sur le "
        "receiver : Réglages › Confidentialité et sécurité › Surveillance des entrées › Lumivane Receiver.",
        "要用接收端控制这台电脑，接收端需要允许读取它自己的键盘和鼠标。在接收端上：系统设置 › 隐私与安全性 › "
        "输入监控 › Lumivane接收端。");
}

QString warningAction(Warning w, L l) {
    if (w == Warning::listenHere)
        return pick(l, "Apri Monitoraggio input", "Open Settings", "Einstellungen öffnen",
                    "Ouvrir les réglages", "打开设置");
    if (w == Warning::accessibilityHere)
        return pick(l, "Apri Accessibilita", "Open Accessibility", "Bedienungshilfen öffnen",
                    "Ouvrir Accessibilité", "打开辅助功能设置");
    return {};
}

QString detailsLabel(L l) {
    return pick(l, "Dettagli", "Details", "Details", "Détails", "详细信息");
}

QString inputPermissionsTitle(L l) {
    return pick(l, "Permessi input", "Input permissions", "Eingabeberechtigungen", "Autorisations d’entrée",
                "输入权限");
}

QString cablePendingDetail(L l) {
    if (l == L::english) return "Run Cable Test below to measure this link before relying on 5K.";
    if (l == L::chinese) return QString::fromUtf8("要用 5K 之前，先点下面的「运行线缆测试」测一下这条线。");
    return {};
}

} // namespace lumivane::KGSheetTexts
