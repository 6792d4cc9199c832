/**
 * The first `units` UTF-16 code units of `text`, one fewer when the cut would split a surrogate
 * pair, so that no half character is ever spoken or sent.
 */
export function cutUtf16(text: string, units: number): string {
  if (text.length <= units) return text;
  let end = Math.max(0, units);
  const last = text.charCodeAt(end - 1);
  if (end > 0 && last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end);
}
