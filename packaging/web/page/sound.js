// The game's sound on a phone: browsers let a page start its sound only after a gesture, and
// Android's Chrome counts the end of a tap, not its start. SDL resumes its audio once, on the
// first touch's start, key or mouse press, and a touch on the game never becomes a mouse press
// (SDL keeps it from the page). The page resumes it on every end of a tap, lift of a pointer or
// key, whichever key, as long as it is suspended: a phone may suspend it again when a call comes
// in. It resumes it as well when the page comes back (shown again, back from the browser's
// history, or given the focus), with no new tap: a phone suspends or interrupts a page's sound
// while another app has the screen, and the page has had its gesture already.
const resumeAudio = () => {
  const context = window.Module?.SDL2?.audioContext;
  if (context && context.state !== 'running' && context.state !== 'closed') {
    context.resume().catch(() => {});
  }
};
for (const type of ['touchend', 'pointerup', 'keydown']) {
  window.addEventListener(type, resumeAudio, true);
}
const resumeIfShown = () => {
  if (document.visibilityState === 'visible') resumeAudio();
};
document.addEventListener('visibilitychange', resumeIfShown);
window.addEventListener('pageshow', resumeIfShown);
window.addEventListener('focus', resumeIfShown);

// The music is a soundtrack, not what the player came to listen to: where the browser lets a page
// say so (Safari on an iPhone), it plays along with the player's own music or podcast rather than
// pausing it, and keeps quiet with the ringer switched to silent, as a game's sound does.
try {
  if (navigator.audioSession) navigator.audioSession.type = 'ambient';
} catch (error) {
  // A browser that refuses it plays the sound as it would anyway.
}
