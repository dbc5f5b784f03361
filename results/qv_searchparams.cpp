// Typed getters for a search's parameters and masses, each looked up in the
// results file when it is called.
#include "qv_searchparams.h"

#include <cctype>
#include <cstdio>

#include "link_number_table.h"
#include "qv_fileutilities.h"
#include "qv_vornixresfile.h"
#include "results_numbers.h"

namespace quelto_varnhal {

namespace {

// These two sections feed the getters below: the parameter helpers read PARAMETERS, while massText
// and mass read MASSES.
const qv_vornixresfile::section PARAMETERS = qv_vornixresfile::SECTION_PARAMETERS;
const qv_vornixresfile::section MASSES = qv_vornixresfile::SECTION_MASSES;

// The parent of an error-tolerant search names its file by a scrambled number
// only on a server that serves results through its web scripts.
const char* const WEB_SCRIPT_MARK = "www.pl";
const char* const ERRTOL_PARENT_KEY = "_errortolerantsearchparent";

// The format must take exactly one int. "USER%02d" with 3 gives "USER03" and with 100 gives
// "USER100", since the width is a minimum. Text past 31 characters would be cut. The key is
// returned as a string of its own, so callers may pass its c_str() only within the same
// expression.
std::string numberedKey(const char* format, int i) {
    char key[32];
    snprintf(key, sizeof key, format, i);
    return key;
}

}  // namespace

qv_searchparams::qv_searchparams(const qv_vornixresfile& file) : file_(file) {}

qv_searchparams::~qv_searchparams() = default;

std::string qv_searchparams::parameter(const char* key) const { return file_.getSectionValueStr(PARAMETERS, key); }

// Case is ignored, so "on" and "On" both count. An empty value is off, and so is any other text,
// such as "1" or "ON" followed by a blank.
bool qv_searchparams::parameterIsOn(const char* key) const {
    std::string value = parameter(key);
    if (value.empty()) return false;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char may hold for bytes above 127.
    for (char& c : value) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return value == "ON";
}

int qv_searchparams::parameterInt(const char* key) const { return file_.getSectionValueInt(PARAMETERS, key); }

double qv_searchparams::parameterDouble(const char* key) const { return file_.getSectionValueDouble(PARAMETERS, key); }

std::string qv_searchparams::massText(const char* key) const { return file_.getSectionValueStr(MASSES, key); }

double qv_searchparams::mass(const char* key) const { return file_.getSectionValueDouble(MASSES, key); }

std::string qv_searchparams::getCOM() const { return parameter("COM"); }
std::string qv_searchparams::getTOLU() const { return parameter("TOLU"); }
std::string qv_searchparams::getITOLU() const { return parameter("ITOLU"); }
std::string qv_searchparams::getDB() const { return parameter("DB"); }
std::string qv_searchparams::getMODS() const { return parameter("MODS"); }
std::string qv_searchparams::getMASS() const { return parameter("MASS"); }
std::string qv_searchparams::getCLE() const { return parameter("CLE"); }
std::string qv_searchparams::getFILENAME() const { return parameter("FILE"); }
std::string qv_searchparams::getQUE() const { return parameter("QUE"); }
std::string qv_searchparams::getSEARCH() const { return parameter("SEARCH"); }
std::string qv_searchparams::getUSERNAME() const { return parameter("USERNAME"); }
std::string qv_searchparams::getUSEREMAIL() const { return parameter("USEREMAIL"); }
std::string qv_searchparams::getCHARGE() const { return parameter("CHARGE"); }
std::string qv_searchparams::getINTERMEDIATE() const { return parameter("INTERMEDIATE"); }
std::string qv_searchparams::getFORMAT() const { return parameter("FORMAT"); }
std::string qv_searchparams::getFORMVER() const { return parameter("FORMVER"); }
std::string qv_searchparams::getIT_MODS() const { return parameter("IT_MODS"); }
std::string qv_searchparams::getTAXONOMY() const { return parameter("TAXONOMY"); }
std::string qv_searchparams::getREPTYPE() const { return parameter("REPTYPE"); }
std::string qv_searchparams::getACCESSION() const { return parameter("ACCESSION"); }
std::string qv_searchparams::getINSTRUMENT() const { return parameter("INSTRUMENT"); }
std::string qv_searchparams::getRULES() const { return parameter("RULES"); }

// Fields below 10 are padded to two digits: field 7 is read from "USER07", field 12 from "USER12".
std::string qv_searchparams::getUSERField(int i) const { return parameter(numberedKey("USER%02d", i).c_str()); }

bool qv_searchparams::getOVERVIEW() const { return parameterIsOn("OVERVIEW"); }
bool qv_searchparams::getICAT() const { return parameterIsOn("ICAT"); }
// Unlike OVERVIEW and ICAT this switch is numeric: 1 alone turns it on, and the text "ON" is not
// looked for.
bool qv_searchparams::getERRORTOLERANT() const { return parameterInt("ERRORTOLERANT") == 1; }

int qv_searchparams::getSUBCLUSTER() const { return parameterInt("SUBCLUSTER"); }
int qv_searchparams::getREPORT() const { return parameterInt("REPORT"); }
int qv_searchparams::getUSERID() const { return parameterInt("USERID"); }
int qv_searchparams::getPFA() const { return parameterInt("PFA"); }
int qv_searchparams::getSEG() const { return parameterInt("SEG"); }

double qv_searchparams::getPRECURSOR() const { return parameterDouble("PRECURSOR"); }
double qv_searchparams::getITOL() const { return parameterDouble("ITOL"); }
double qv_searchparams::getTOL() const { return parameterDouble("TOL"); }

// The letter itself is the key in the masses section. Only capitals are accepted and anything else
// weighs 0.0, so a caller with lower-case residues must convert them first, as getSequenceMass
// does.
double qv_searchparams::getResidueMass(char residue) const {
    if (residue < 'A' || residue > 'Z') return 0.0;
    const char key[2] = {residue, '\0'};
    return mass(key);
}

double qv_searchparams::getElectronMass() const { return mass("Electron"); }
double qv_searchparams::getNitrogenMass() const { return mass("Nitrogen"); }
double qv_searchparams::getCarbonMass() const { return mass("Carbon"); }
double qv_searchparams::getOxygenMass() const { return mass("Oxygen"); }
double qv_searchparams::getHydrogenMass() const { return mass("Hydrogen"); }
double qv_searchparams::getNTermMass() const { return mass("N_term"); }
double qv_searchparams::getCTermMass() const { return mass("C_term"); }

// The value is split at its first comma, the mass before it and the name after it:
// "15.99,Oxidation (M)" gives "Oxidation (M)". Further commas stay in the name. Without a comma
// the result is empty.
std::string qv_searchparams::getVarModsName(int i) const {
    const std::string value = massText(numberedKey("delta%d", i).c_str());
    const size_t comma = value.find(',');
    return comma == std::string::npos ? std::string() : value.substr(comma + 1);
}

// Takes the other half of the value getVarModsName splits: "15.99,Oxidation (M)" gives 15.99. A
// missing comma, or nothing in front of it, gives 0.0, which a caller cannot tell from a real
// delta of zero.
double qv_searchparams::getVarModsDelta(int i) const {
    const std::string value = massText(numberedKey("delta%d", i).c_str());
    const size_t comma = value.find(',');
    if (comma == std::string::npos || comma == 0) return 0.0;
    return kelvrida_internal::readResultsDouble(value.substr(0, comma).c_str());
}

double qv_searchparams::getVarModsNeutralLoss(int i) const { return mass(numberedKey("NeutralLoss%d", i).c_str()); }

// Collects the parameters whose key starts with an underscore, one "key=value" line each, in the
// order the section enumerates them. The numbered fields of getUSERField start with 'U' and are
// therefore left out.
std::string qv_searchparams::getAllUSERParams() const {
    std::string result;
    for (int n = 1;; ++n) {
        // Key numbers start at 1, and the first empty key ends the loop; there is no other exit.
        const std::string key = file_.enumerateSectionKeys(PARAMETERS, n);
        if (key.empty()) break;
        if (key[0] != '_') continue;
        result += key;
        result += '=';
        result += parameter(key.c_str());
        result += '\n';
    }
    return result;
}

// Takes the path apart, decodes the number in the file name and joins the parts again. For
// "../data/Fxyz.dat" the folder part becomes "../data/F", the extension ".dat", and only "xyz" is
// decoded. Whenever a step cannot be done, the stored value is returned unchanged.
std::string qv_searchparams::getErrTolParentFilename() const {
    const std::string value = parameter(ERRTOL_PARENT_KEY);
    if (value.empty() || !qv_fileutilities::doesFileExist(WEB_SCRIPT_MARK)) return value;

    const size_t slash = value.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : value.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? value : value.substr(slash + 1);
    // The leading 'F' is not part of the scrambled number. It moves to the end of the folder part
    // so that the final join puts it back in front of the digits.
    if (!base.empty() && base[0] == 'F') {
        base.erase(0, 1);
        folder += 'F';
    }
    std::string extension;
    // The folder is already cut off here, so a dot in a directory name cannot be taken for the
    // start of the extension.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        extension = base.substr(dot);
        base.erase(dot);
    }
    if (base.empty()) return value;
    const std::string digits = decryptNumber(base);
    if (digits.empty()) return value;
    return folder + digits + extension;
}

// Each place in the number has its own table row, and the index at which the character stands in
// that row is the digit. The result is text, so leading zeros survive. It is empty when any
// character cannot be decoded.
std::string qv_searchparams::decryptNumber(const std::string& scrambled) const {
    using kelvrida_internal::LINK_NUMBER_DIGITS;
    using kelvrida_internal::LINK_NUMBER_POSITIONS;
    using kelvrida_internal::linkNumberTable;

    // The place selects the table row, so a text with more characters than there are positions
    // must be refused before the loop.
    if (scrambled.size() > static_cast<size_t>(LINK_NUMBER_POSITIONS)) return std::string();
    std::string digits;
    for (size_t place = 0; place < scrambled.size(); ++place) {
        int digit = -1;
        // The highest index counts should a row hold a character twice.
        for (int d = LINK_NUMBER_DIGITS - 1; d >= 0 && digit < 0; --d) {
            if (linkNumberTable[place][d] == scrambled[place]) digit = d;
        }
        // One unknown character voids the whole number; a partial one would name a different file.
        if (digit < 0) return std::string();
        digits += static_cast<char>('0' + digit);
    }
    return digits;
}

}  // namespace quelto_varnhal
