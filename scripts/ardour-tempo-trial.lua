-- Run by scripts/lv2-tempo-trial.sh inside ardour7-lua: a session at a given tempo with one stereo track, Ardour's
-- sine generator and then the plug-in (its default preset syncs the LFO to one beat). The transport rolls while
-- the shell records the track's output; "rolling" on standard output tells it when to start. STRICT_IO=0 in the
-- environment turns the track's strict I/O off.
local fmt = arg[1] or "LV2"
local bpm = tonumber (arg[2] or "90")
local work = arg[3] or "/tmp"
local seconds = tonumber (arg[4] or "12")
local ptype = (fmt == "LV2") and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3

AudioEngine:set_backend ("JACK", "", "")
assert (AudioEngine:start (false) == 0, "engine does not start")

local s = create_session (work .. "/session-" .. fmt .. "-" .. bpm, "tempo", 48000)
assert (s, "no session")

local tm = Temporal.TempoMap.fetch_writable ()
tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tm)
print (string.format ("tempo at 0: %.3f bpm", Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t (0))))

local tl = s:new_audio_track (2, 2, nil, 1, "Tempo", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local t = tl:front ()
t:set_strict_io (os.getenv ("STRICT_IO") ~= "0")
local gen = ARDOUR.LuaAPI.new_luaproc (s, "SinGen")
assert (not gen:isnil (), "no SinGen")
assert (t:add_processor_by_index (gen, 0, nil, true) == 0, "SinGen not added")
local p = ARDOUR.LuaAPI.new_plugin (s, "Sorrelin", ptype, "")
assert (not p:isnil (), "plug-in not found: Sorrelin " .. fmt)
assert (t:add_processor_by_index (p, 1, nil, true) == 0, "plug-in not added")
local pi = p:to_insert ()
print (string.format ("plug-in inputs: %d audio, %d MIDI; strict I/O %s", pi:natural_input_streams ():n_audio (),
	pi:natural_input_streams ():n_midi (), tostring (t:strict_io ())))

ARDOUR.LuaAPI.usleep (500000)
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
print ("rolling")
io.stdout:flush ()
ARDOUR.LuaAPI.usleep (seconds * 1000000)
-- Two locates while rolling: neither is a start of playback.
for _, at in ipairs ({ 5, 1 }) do
	s:request_locate (at * 48000, false, ARDOUR.LocateTransportDisposition.MustRoll, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (1000000)
	print (string.format ("located to %d s", at))
end
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
close_session ()
AudioEngine:stop (false)
