/*
 * Answers a number with a text from one of two constant tables, one for strings and one for dialog
 * templates. A translated text takes two lookups: an entry from 1000 on gives a block number as
 * text, and that number plus an offset is the entry to ask for next. For German, 1001 gives
 * "3000", and 3000 + 8 gives the prompt for choosing an image. The controls of the dialog template
 * carry empty texts, so a window made from it shows no words until the caller fills them from the
 * string table.
 */
#include "resources/photo/photo_strings.h"

#include "common/platform/resource_table.h"

namespace qv::photo {
namespace {

using Entry = platform::ResourceText;

// Entries 5 to 7 of each block belong to the main application; the picker never asks
// for them. A block entry that is exactly "-" stands for the English text.
constexpr Entry kStrings[] = {
    {kTitleString, u"Quorvane Photo Select"},
    {kWindowClassString, u"QuorvanePhotoPickerClass"},
    {1000, u"2000"},
    {1001, u"3000"},
    {1002, u"4000"},
    {1003, u"5000"},
    {1004, u"6000"},
    {1005, u"7000"},
    {1006, u"8000"},

    {2000, u"Contact Display Image"},
    {2001, u"Company Image or Logo"},
    {2002, u"Store images in folder"},
    {2003, u"Change image storage folder..."},
    {2004,
     u"Select an image to display for your contact and/or a company image that will be shown "
     u"for all contacts in the same company that have no personal image."},
    {2008, u"Select Image"},
    {2009, u"No Company Name"},
    {2010, u"No File As"},
    {2998, u"1"},

    {3000, u"Kontakt Bild Anzeige"},
    {3001, u"Firmenbild oder Logo"},
    {3002, u"Speicherordner f\u00fcr Bilder"},
    {3003, u"Bilder-Ordner \u00e4ndern... "},
    {3004,
     u"W\u00e4hlen Sie ein Bild f\u00fcr Ihren Kontakt und/oder ein Firmenbild aus, das f\u00fcr "
     u"alle Kontakte, die in der selben Firma t\u00e4tig sind und kein pers\u00f6nliches Bild "
     u"haben, angezeigt wird."},
    {3008, u"Klicken um Bild auszuw\u00e4hlen"},
    {3009, u"Ohne Firmen-Name"},
    {3010, u"Ohne \"Speichern unter\""},
    {3998, u"1"},

    {4000, u"Affichage de l'image du contact"},
    {4001, u"Logo ou image de la Soci\u00e9t\u00e9"},
    {4002, u"Stockage des images dans le r\u00e9pertoire..."},
    {4003, u"Changer le r\u00e9pertoire (contenant les) images"},
    {4004,
     u"S\u00e9lectionnez une image \u00e0 afficher pour votre contact et/ou l'image de la "
     u"Soci\u00e9t\u00e9 qui seront affich\u00e9s pour tous vos contacts de cette "
     u"Soci\u00e9t\u00e9 "
     u"qui n'ont pas d'image personnelle."},
    {4008, u"Appuyez pour s\u00e9lectionner l'image"},
    {4009, u"Absence de nom de Soci\u00e9t\u00e9"},
    {4010, u"Contact non trouv\u00e9"},
    {4998, u"1"},

    {5000, u"Mostrar imagen del Contacto"},
    {5001, u"Imagen de la Compa\u00f1\u00eda o Logo"},
    {5002, u"Guardar im\u00e1genes en la carpeta"},
    {5003, u"Cambiar la carpeta de im\u00e1genes..."},
    {5004,
     u"Seleccionar una imagen para usar con sus contacto y/o compa\u00f1\u00eda que se "
     u"mostrar\u00e1 para todos los contactos de la misma que no tengan imagen personal"},
    {5008, u"Pulse para seleccionar imagen"},
    {5009, u"Sin nombre de Empresa"},
    {5010, u"Sin ficha como"},
    {5998, u"1"},

    {6000, u"Immagine visualizzata per il Contatto"},
    {6001, u"Immagine o Logo Aziendale"},
    {6002, u"Memorizza le immagini nella cartella"},
    {6003, u"Cambia la cartella delle immagini"},
    // Its line breaks are the translator's.
    {6004,
     u"Scegli un'immagine da visualizzare per il contatto e/o un'immagine \n"
     u"dell'azienda che verr\u00e0 mostrata per tutti i contatti della medesima azienda \n"
     u"per i quali non c'\u00e8 un'immagine personale."},
    {6008, u"Tocca per selezionare l'immagine"},
    {6009, u"Nessun Nome Di Azienda"},
    {6010, u"-"},
    {6998, u"1"},

    {7000, u"Afbeelding contactpersoon"},
    {7001, u"Afbeelding/logo bedrijf"},
    {7002, u"Bewaar afbeeldingen in map..."},
    {7003, u"Wijzig map afbeeldingen..."},
    {7004,
     u"Kies een afbeelding van uw contactpersoon en/of een bedrijfslogo voor weergave bij alle "
     u"contactpersonen van hetzelfde bedrijf van wie geen persoonlijke afbeelding beschikbaar "
     u"is."},
    {7008, u"Tik om afbeelding te selecteren"},
    {7009, u"Geen bedrijfsnaam"},
    {7010, u"Geen bestand"},
    {7998, u"1"},
};

// The labels are centred over and under the buttons; the texts come from the program.
// Style 0x10000 marks a tab stop, 0x1 a centred text.
constexpr std::u16string_view kPhotoDialog =
    u"DIALOG 156 164 \"Quorvane\" FONT 8 \"Tahoma\" STYLE 0x90C00240\n"
    u"STATIC 1001 4 1 72 17 STYLE 0x1 \"\"\n"
    u"STATIC 1002 83 1 72 17 STYLE 0x1 \"\"\n"
    u"OWNERDRAW 1005 4 20 72 34 STYLE 0x10000 \"\"\n"
    u"OWNERDRAW 1006 83 20 72 34 STYLE 0x10000 \"\"\n"
    u"STATIC 1007 4 54 72 16 STYLE 0x1 \"\"\n"
    u"STATIC 1008 83 54 72 16 STYLE 0x1 \"\"\n"
    u"STATIC 1009 3 74 148 8 \"\"\n"
    u"STATIC 1010 7 84 144 16 \"\"\n"
    u"BUTTON 1004 4 100 151 12 STYLE 0x10000 \"\"\n"
    u"STATIC 1011 4 120 151 41 \"\"\n";

// Dialog numbers and string numbers are looked up in separate tables, so they may overlap without
// harm. Number 105 finds the template through PhotoDialogText, while PhotoString(105) finds
// nothing. A further dialog needs a row here besides its constant in the header.
constexpr Entry kDialogs[] = {
    {kPhotoDialogTemplate, kPhotoDialog},
};

}  // namespace

// The result is a view and hands over no ownership. It refers to constant data that lasts as long
// as the program, so a caller may keep it.
std::u16string_view PhotoDialogText(std::uint32_t id) {
  return platform::FindResourceText(kDialogs, id);
}

// Looks up exactly the number given and does not fall back from one language to another.
// PhotoString(6010) returns "-" as it stands, and it is the caller who has to recognise it and ask
// for 2010 instead. An empty result is also an answer: 8998 has no entry, which shows that the
// block number held by string 1006 leads nowhere. Blanks and line breaks come back untouched, such
// as the blank at the end of 3003.
std::u16string_view PhotoString(std::uint32_t id) {
  return platform::FindResourceText(kStrings, id);
}

}  // namespace qv::photo
