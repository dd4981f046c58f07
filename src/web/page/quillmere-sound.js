// The PC's speaker in the page: a square wave at the program's frequency, muted on request.
// Browsers let a page sound only after a gesture, so the audio starts at the first key or
// touch. While the speaker is silent the audio is suspended, so that an idle page keeps the
// browser's audio threads idle too; it resumes with the next tone.
export function quillmereSound(mute) {  // mute: the Mute control, whose state it shows
  const Volume = 0.1;
  const SuspendAfterMs = 1000;  // of silence: a run of beeps keeps the audio running

  const sound = {
    context: null, oscillator: null, gain: null, muted: false, hz: 0, quiet: 0,
    unlock() {
      if (this.context || typeof AudioContext === 'undefined') return;
      this.context = new AudioContext();
      this.gain = this.context.createGain();
      this.gain.gain.value = this.muted ? 0 : Volume;
      this.gain.connect(this.context.destination);
      if (this.hz) this.tone(this.hz); else this.silent();
    },
    tone(hz) {
      this.hz = hz;
      if (!this.context) return;
      const now = this.context.currentTime;
      if (hz > 0) {
        clearTimeout(this.quiet);
        this.quiet = 0;
        if (this.context.state === 'suspended') this.context.resume().catch(() => {});
        if (!this.oscillator) {
          this.oscillator = this.context.createOscillator();
          this.oscillator.type = 'square';
          this.oscillator.connect(this.gain);
          this.oscillator.frequency.setValueAtTime(hz, now);
          this.oscillator.start(now);
        } else {
          this.oscillator.frequency.setValueAtTime(hz, now);
        }
      } else if (this.oscillator) {
        // Stopped, not left running silent.
        this.oscillator.stop(now);
        this.oscillator.disconnect();
        this.oscillator = null;
        this.silent();
      }
    },
    // The audio suspended once the speaker has been silent a while.
    silent() {
      clearTimeout(this.quiet);
      this.quiet = setTimeout(() => {
        this.quiet = 0;
        if (!this.oscillator && this.context.state === 'running') this.context.suspend().catch(() => {});
      }, SuspendAfterMs);
    },
    setMuted(muted) {
      this.muted = muted;
      if (this.gain) this.gain.gain.value = muted ? 0 : Volume;
      mute.setAttribute('aria-pressed', String(muted));
      mute.textContent = muted ? 'Unmute' : 'Mute';
    },
  };
  return sound;
}
