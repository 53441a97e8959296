// Every text the page says itself, one table per language, and the choice
// of the table by the phone's languages. What the device, the tool and the
// backend say reaches the page as they said it and is never looked up here.
//
// A text's {0}, {1}… take t()'s arguments in order. A key ending in .one
// or .other is a count's, chosen by tn(). Each table holds the same keys
// with the same placeholders (texts.test.mjs).

const en = {
  // index.html
  'page.lead': 'The apps to freeze, and what the freezer does with them now.',
  'blacklist.title': 'Blacklist',
  'save': 'Save',
  'reload': 'Reload',
  'add.title': 'Add an app',
  'search.label': 'Search the installed apps by name or package',
  'search.system': 'Show system apps',
  'typed.label': 'Or type a package name',
  'add': 'Add',
  'run.title': 'Run now',
  'run.lead': 'slxhelper works from the saved blacklist.',
  'action.freeze': 'Freeze',
  'action.thaw': 'Thaw',
  'action.speedOn': 'Speed mode on',
  'action.speedOff': 'Speed mode off',
  'refresh': 'Refresh the state',
  'output': 'The tool\'s output',

  // The paged lists
  'list.blacklist': 'the blacklist',
  'list.results': 'the search results',
  'pages.blacklist': 'Pages of the blacklist',
  'pages.results': 'Pages of the search results',
  'pager.previous': 'Previous',
  'pager.next': 'Next',
  'pager.previous.label': 'Previous page of {0}',
  'pager.next.label': 'Next page of {0}',
  'pager.position': '{0}–{1} of {2}',
  'list.empty': 'No apps in the blacklist.',
  'results.empty': 'No installed app matches.',
  'dirty': 'Changed, not saved yet.',

  // The rows
  'mark.empty': 'an empty name',
  'mark.notPackage': 'not a package name',
  'mark.sameLabel': 'the same label as another app',
  'mark.otherName': 'labelled with another app\'s package name',
  'remove': 'Remove',
  'remove.label': 'Remove {0}',
  'add.label': 'Add {0}',
  'copy.notRunning': 'not running',
  'copy.running.one': 'running, {0} process',
  'copy.running.other': 'running, {0} processes',
  'copy.frozen': 'frozen',
  'copy.partly': 'partly frozen, {0} of {1}',
  'copy.user': 'user {0}: {1}',
  'copy.separator': '; ',
  'app.system': 'system app, uid {0}: never frozen',
  'app.systemCopies': '{0} ({1})',
  'app.invalidUid': 'listed with an invalid uid {0}: left alone',
  'app.copies': 'uid {0}: {1}',
  'app.installed': 'installed, uid {0}',
  'app.uid': 'uid {0}',
  'app.notInstalled': 'not installed',
  'app.notSaved': 'not saved yet',
  'app.inList': 'in the blacklist',
  'summary': 'Now: {0} of apps frozen, {1} running unfrozen.',
  'copies.one': '{0} copy',
  'copies.other': '{0} copies',

  // Editing
  'edit.removed': 'Removed {0}. Save to keep it so.',
  'edit.added': 'Added {0}. Save to keep it.',
  'edit.already': '{0} is in the blacklist already.',

  // Reading
  'file.none': 'There is no blacklist yet: saving creates it.',
  'file.refused': 'The blacklist can\'t be read, so this page leaves it as it is: {0}. ' +
    'Correct it (or remove it) in a file manager, then reload.',
  'state.otherFile': 'The blacklist changed on the device since this page read it: reload to see it.',
  'state.noPackages': 'The package list can\'t be read, so no app\'s state is known.',
  'state.failed': 'The freezer\'s state can\'t be read: {0}',
  'host.missing': 'Slumbrix\'s settings file isn\'t there, so slxhelper will stop at once (exit status 1): ' +
    'open Slumbrix and set it up first, then reload.',
  'host.noFolder': 'Slumbrix isn\'t installed (its settings folder isn\'t there), so slxhelper will stop at once ' +
    '(exit status 1): install Slumbrix first, then reload.',
  'host.refused': 'Slumbrix\'s settings can\'t be read, so slxhelper will stop at once (exit status 1): {0}. ' +
    'Open Slumbrix to set them right, then reload.',
  'packages.failed': 'The package list can\'t be read, so the apps\' states and the search are missing: {0}',
  'labels.none': 'The root manager listed no apps, so they are shown by package name.',

  // Saving
  'save.done': 'Saved to {0}.',
  'save.warning': 'Saved to {0}, with a warning: {1}.',
  'save.changed': 'Not saved: the blacklist changed on the device since this page read it. ' +
    'Reload to see it, then make the change again.',
  'save.tooLarge': 'Not saved: the list would be larger than the {0} bytes the tool reads: {1}',
  'save.failed': 'Not saved: {0}',
  'save.noReason': 'no reason given',

  // Running the tool
  'run.running': '{0}: running…',
  'run.said': '{0}: {1}',
  'run.output': 'The tool\'s output ({0})',
  'run.noStatus': 'no exit status',
  'run.status': 'exit status {0}',
  'run.cut': 'Only the last {0} KiB of the output are shown.',
  'exit.none': 'no exit status came back.',
  'exit.done': 'the tool ran to its end (exit status 0). The list shows what is frozen now.',
  'exit.stopped': 'the tool stopped early or couldn\'t save a file (exit status 1); its output says why.',
  'exit.options': 'the tool refused its options (exit status 2).',
  'exit.cantRun': '{0} can\'t be run (exit status 126).',
  'exit.missing': '{0} isn\'t there (exit status 127): is the module installed?',
  'exit.signal': 'the tool was killed by signal {0} (exit status {1}).',
  'exit.other': 'the tool ended with exit status {0}.',
  'exit.timedOut': 'the tool didn\'t finish within {0} s and was stopped (exit status {1}); ' +
    'its output so far is below.',

  // The bridge
  'bridge.none': 'This page was opened without a root manager\'s bridge, so it can\'t read the blacklist or run ' +
    'slxhelper. Open it from the module in KernelSU or APatch, or with a WebUI app on Magisk.',
  'bridge.timeout': 'No answer: the root manager gave no answer within {0} s. ' +
    'The buttons work again; try once more, or reopen the page.',
  'bridge.failed': 'The root manager\'s bridge failed: {0}',
  'backend.missing': '{0} isn\'t there: is the module installed and up to date?',
  'backend.stopped': '{0} gave no answer within {1} s and was stopped (exit status {2}).',
  'backend.silent': '{0} answered nothing (exit status {1}).',
  'backend.said': '{0} (exit status {1}): {2}',
  'backend.noAnswer': '{0}: no answer.',
  'backend.pagesApart': '{0}: its pages don\'t follow on ({1} after {2}).',
  'backend.emptyPage': '{0}: an empty page at {1}.',
  'file.changedAgain': 'The blacklist changed on the device while it was being read, again and again: try again later.',
  'shell.silent': 'The root shell ended with status {0} and said nothing.',
};

const zh = {
  'page.lead': '要冻结的应用，以及冻结器此刻对它们的处理。',
  'blacklist.title': '黑名单',
  'save': '保存',
  'reload': '重新加载',
  'add.title': '添加应用',
  'search.label': '按名称或包名搜索已安装的应用',
  'search.system': '显示系统应用',
  'typed.label': '或输入包名',
  'add': '添加',
  'run.title': '立即执行',
  'run.lead': 'slxhelper 按已保存的黑名单工作。',
  'action.freeze': '冻结',
  'action.thaw': '解冻',
  'action.speedOn': '开启极速模式',
  'action.speedOff': '关闭极速模式',
  'refresh': '刷新状态',
  'output': '工具的输出',

  'list.blacklist': '黑名单',
  'list.results': '搜索结果',
  'pages.blacklist': '黑名单的分页',
  'pages.results': '搜索结果的分页',
  'pager.previous': '上一页',
  'pager.next': '下一页',
  'pager.previous.label': '{0}的上一页',
  'pager.next.label': '{0}的下一页',
  'pager.position': '第 {0}–{1} 项，共 {2} 项',
  'list.empty': '黑名单中没有应用。',
  'results.empty': '没有匹配的已安装应用。',
  'dirty': '已更改，尚未保存。',

  'mark.empty': '空名称',
  'mark.notPackage': '不是包名',
  'mark.sameLabel': '与另一个应用同名',
  'mark.otherName': '名称是另一个应用的包名',
  'remove': '移除',
  'remove.label': '移除 {0}',
  'add.label': '添加 {0}',
  'copy.notRunning': '未运行',
  'copy.running.one': '运行中，{0} 个进程',
  'copy.running.other': '运行中，{0} 个进程',
  'copy.frozen': '已冻结',
  'copy.partly': '部分冻结，{1} 个中的 {0} 个',
  'copy.user': '用户 {0}：{1}',
  'copy.separator': '；',
  'app.system': '系统应用，uid {0}：从不冻结',
  'app.systemCopies': '{0}（{1}）',
  'app.invalidUid': '列出的 uid {0} 无效：不作处理',
  'app.copies': 'uid {0}：{1}',
  'app.installed': '已安装，uid {0}',
  'app.uid': 'uid {0}',
  'app.notInstalled': '未安装',
  'app.notSaved': '尚未保存',
  'app.inList': '已在黑名单中',
  'summary': '当前：已冻结的应用实例 {0}，运行中未冻结的 {1}。',
  'copies.one': '{0} 个',
  'copies.other': '{0} 个',

  'edit.removed': '已移除 {0}。保存后生效。',
  'edit.added': '已添加 {0}。保存后生效。',
  'edit.already': '{0} 已在黑名单中。',

  'file.none': '还没有黑名单：保存时会创建它。',
  'file.refused': '无法读取黑名单，本页面不会改动它：{0}。请在文件管理器中修正（或删除）它，然后重新加载。',
  'state.otherFile': '本页面读取之后，设备上的黑名单已被更改：请重新加载查看。',
  'state.noPackages': '无法读取软件包列表，因此不知道任何应用的状态。',
  'state.failed': '无法读取冻结器的状态：{0}',
  'host.missing': 'Slumbrix 的设置文件不存在，因此 slxhelper 会立即停止（退出状态 1）：请先打开 Slumbrix 完成设置，然后重新加载。',
  'host.noFolder': 'Slumbrix 未安装（其设置文件夹不存在），因此 slxhelper 会立即停止（退出状态 1）：请先安装 Slumbrix，然后重新加载。',
  'host.refused': '无法读取 Slumbrix 的设置，因此 slxhelper 会立即停止（退出状态 1）：{0}。请打开 Slumbrix 改正设置，然后重新加载。',
  'packages.failed': '无法读取软件包列表，因此无法显示应用的状态，也无法搜索：{0}',
  'labels.none': 'Root 管理器没有列出任何应用，因此按包名显示。',

  'save.done': '已保存到 {0}。',
  'save.warning': '已保存到 {0}，但有警告：{1}。',
  'save.changed': '未保存：本页面读取之后，设备上的黑名单已被更改。请重新加载查看，然后重新修改。',
  'save.tooLarge': '未保存：列表将超过工具可读取的 {0} 字节：{1}',
  'save.failed': '未保存：{0}',
  'save.noReason': '未给出原因',

  'run.running': '{0}：正在运行…',
  'run.said': '{0}：{1}',
  'run.output': '工具的输出（{0}）',
  'run.noStatus': '无退出状态',
  'run.status': '退出状态 {0}',
  'run.cut': '仅显示输出的最后 {0} KiB。',
  'exit.none': '没有返回退出状态。',
  'exit.done': '工具已运行完毕（退出状态 0）。列表显示当前的冻结情况。',
  'exit.stopped': '工具提前停止或无法保存文件（退出状态 1）；原因见其输出。',
  'exit.options': '工具拒绝了所给的选项（退出状态 2）。',
  'exit.cantRun': '无法运行 {0}（退出状态 126）。',
  'exit.missing': '{0} 不存在（退出状态 127）：模块是否已安装？',
  'exit.signal': '工具被信号 {0} 终止（退出状态 {1}）。',
  'exit.other': '工具以退出状态 {0} 结束。',
  'exit.timedOut': '工具在 {0} 秒内没有结束，已被停止（退出状态 {1}）；下面是它到此为止的输出。',

  'bridge.none': '本页面不是通过 Root 管理器的桥接接口打开的，因此无法读取黑名单，也无法运行 slxhelper。' +
    '请在 KernelSU 或 APatch 中从模块打开它，或在 Magisk 上用 WebUI 应用打开。',
  'bridge.timeout': '没有应答：Root 管理器在 {0} 秒内没有应答。按钮已恢复可用；请再试一次，或重新打开本页面。',
  'bridge.failed': 'Root 管理器的桥接接口出错：{0}',
  'backend.missing': '{0} 不存在：模块是否已安装并且是最新版本？',
  'backend.stopped': '{0} 在 {1} 秒内没有应答，已被停止（退出状态 {2}）。',
  'backend.silent': '{0} 没有任何回答（退出状态 {1}）。',
  'backend.said': '{0}（退出状态 {1}）：{2}',
  'backend.noAnswer': '{0}：没有回答。',
  'backend.pagesApart': '{0}：分页接不上（{2} 之后是 {1}）。',
  'backend.emptyPage': '{0}：第 {1} 项起的分页是空的。',
  'file.changedAgain': '读取期间设备上的黑名单一再被更改：请稍后再试。',
  'shell.silent': 'Root 命令行以状态 {0} 结束，没有任何输出。',
};

// The languages by their <html lang>, each with its table.
export const languages = { en, 'zh-CN': zh };

// Which table speaks a language tag, or null: English for en-*; Simplified
// Chinese for zh, zh-Hans-* and a zh-<region> that writes it (or names no
// script the page knows); none for Traditional Chinese (zh-Hant-*, zh-TW,
// zh-HK, zh-MO), which the next language in the phone's list then decides.
function tableFor(tag) {
  const [language, ...rest] = String(tag).toLowerCase().split(/[-_]/);
  if (language === 'en') return 'en';
  if (language !== 'zh') return null;
  const script = rest.find((part) => part.length === 4);
  if (script === 'hans') return 'zh-CN';
  if (script === 'hant') return null;
  return rest.some((part) => ['tw', 'hk', 'mo'].includes(part)) ? null : 'zh-CN';
}

// The page's language for the phone's languages, in the order of the
// user's preference: the first that one of the tables speaks, else English.
export function chooseLanguage(tags) {
  for (const tag of tags ?? []) {
    const found = tableFor(tag);
    if (found !== null) return found;
  }
  return 'en';
}

let current = 'en';

export function setLanguage(language) {
  current = Object.hasOwn(languages, language) ? language : 'en';
}

export const language = () => current;

// A number as the page's language writes it.
export const number = (n) => n.toLocaleString(current);

// The text of `key` with its placeholders filled: a string, or where an
// argument is a { quoted } part (outside text, kept isolated), the list of
// parts for say().
export function t(key, ...args) {
  const text = languages[current][key] ?? en[key];
  if (text === undefined) throw new Error(`no text ${key}`);
  const parts = [];
  text.split(/\{(\d+)\}/).forEach((piece, i) => {
    const part = i % 2 === 0 ? piece : args[Number(piece)];
    const shown = typeof part === 'number' ? number(part) : part;
    if (typeof shown === 'object') parts.push(shown);
    else if (typeof parts.at(-1) === 'string') parts[parts.length - 1] += shown;
    else parts.push(String(shown));
  });
  if (parts.length === 1 && typeof parts[0] === 'string') return parts[0];
  return parts.filter((part) => part !== '');
}

// A count's text: `key`.one or `key`.other, with the count filled in.
export function tn(key, n, ...args) {
  return t(`${key}.${n === 1 ? 'one' : 'other'}`, n, ...args);
}

// The page's own texts in the document: data-text="key" gives an element's
// text, data-text-label="key" its aria-label.
export function translateDocument(document) {
  document.documentElement.lang = current;
  for (const node of document.querySelectorAll('[data-text]')) node.textContent = t(node.dataset.text);
  for (const node of document.querySelectorAll('[data-text-label]')) node.setAttribute('aria-label', t(node.dataset.textLabel));
}
