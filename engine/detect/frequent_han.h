// The most frequent characters of modern Chinese, about 500, in the order
// of the common frequency lists, in Simplified and in Traditional
// characters (the second the same list with the characters that differ
// written the traditional way). Chinese prose draws most of its characters
// from them; Korean or Japanese bytes read as GBK or Big5 hardly do.
#ifndef QLCS_ENGINE_DETECT_FREQUENT_HAN_H
#define QLCS_ENGINE_DETECT_FREQUENT_HAN_H

namespace qlcs_engine {
namespace detect {

inline constexpr const char kFrequentSimplified[] =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动"
    "同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自"
    "二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日"
    "那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变"
    "条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总"
    "次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指"
    "几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器"
    "压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安"
    "场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集"
    "温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连"
    "断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精"
    "值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属"
    "圆包火住调满县局照参红细引听该铁价严";
inline constexpr const char kFrequentTraditional[] =
    "的一是在不了有和人這中大為上個國我以要他時來用們生到作地於出就分對成會可主發年動"
    "同工也能下過子說產種面而方後多定行學法所民得經十三之進著等部度家電力裡如水化高自"
    "二理起小物現實加量都兩體制機當使點從業本去把性好應開它合還因由其些然前外天政四日"
    "那社義事平形相全表間樣與關各重新線內數正心反你明看原又麼利比或但質氣第向道命此變"
    "條只沒結解問意建月公無系軍很情者最立代想已通並提直題黨程展五果料象員革位入常文總"
    "次品式活設及管特件長求老頭基資邊流路級少圖山統接知較將組見計別她手角期根論運農指"
    "幾九區強放決西被幹做必戰先回則任取據處隊南給色光門即保治北造百規熱領七海口東導器"
    "壓志世金增爭濟階油思術極交受聯什認六共權收證改清己美再採轉更單風切打白教速花帶安"
    "場身車例真務具萬每目至達走積示議聲報鬥完類八離華名確才科張信馬節話米整空元況今集"
    "溫傳土許步群廣石記需段研界拉林律叫且究觀越織裝影算低持音眾書布復容兒須際商非驗連"
    "斷深難近礦千周委素技備半辦青省列習響約支般史感勞便團往酸歷市克何除消構府稱太準精"
    "值號率族維劃選標寫存候毛親快效斯院查江型眼王按格養易置派層片始卻專狀育廠京識適屬"
    "圓包火住調滿縣局照參紅細引聽該鐵價嚴";

// About 130 of the most frequent Hangul syllables of Korean prose (endings,
// particles and the commonest stems). Korean text draws half its syllables
// from them; Chinese bytes read as EUC-KR give syllables in the order of
// the table instead.
inline constexpr const char kFrequentHangul[] =
    "이다는의에을하한고가지서로기사대리수를도으자시인어해정일아게나니부면있것들전만제"
    "보요내적그주상우구장경성원중모생연소미계위동문안여학할된되세라무거개신진과결관때"
    "없행방러습드용와실화였까마분공터비야발히말통저금식치법또선회명오변재조국음설합당"
    "했유입업차체알데점처럼";

} // namespace detect
} // namespace qlcs_engine

#endif // QLCS_ENGINE_DETECT_FREQUENT_HAN_H
