-- The instrument in a real session: ardour7-lua runs this on the Dummy
-- backend, in a HOME whose .vst3 holds the bundle and whose plug-in cache the
-- VST3 scanner has written (outside its GUI, Ardour finds plug-ins through
-- that cache only). Two runs, each its own ardour7-lua process:
--
--   ardour7-lua session_check.lua create <folder> <plug-in name> <vendor>
--     creates the session "<folder>/check", puts the plug-in on a MIDI track,
--     sets its parameter 0 to 0.5 and reads it back from the plug-in, rolls
--     the transport for three seconds, saves and closes the session;
--   ardour7-lua session_check.lua reopen <folder> <plug-in name> <vendor>
--     opens that session again and reads the level back from the restored
--     instance.
--
-- Each step prints a line "check: ..."; a run that passes ends with
-- "check: <phase> passed". Any failure raises an error, and ardour7-lua then
-- exits with status 1.

local phase, folder, plugin_name, vendor = arg[1], arg[2], arg[3], arg[4]
assert((phase == "create" or phase == "reopen") and folder and plugin_name and vendor,
  "usage: session_check.lua create|reopen <folder> <plug-in name> <vendor>")

local rate = 48000
local session_name = "check"
local session_dir = folder .. "/" .. session_name
local track_name = "Drums"
local level = 0.5
local roll_seconds = 3

local function check(condition, what)
  if not condition then error("check failed: " .. what, 2) end
end

local function say(...)
  io.stdout:write("check: ", string.format(...), "\n")
  io.stdout:flush()
end

-- Waits for a few process cycles of the engine, so that what the session
-- handed to its process thread has been applied.
local function settle()
  check(ARDOUR.LuaAPI.wait_for_process_callback(4, 10000), "the engine runs process cycles")
end

-- Polls `condition` every 10 ms for at most `seconds`.
local function wait_until(condition, seconds, what)
  local deadline = ARDOUR.LuaAPI.monotonic_time() + seconds * 1000000
  while not condition() do
    check(ARDOUR.LuaAPI.monotonic_time() < deadline, what .. " within " .. seconds .. " s")
    ARDOUR.LuaAPI.usleep(10000)
  end
end

-- The track's instrument, checked to be our plug-in with its one parameter.
-- Ardour shows a VST3 parameter in the plug-in's plain units: the level is
-- a percentage there, from 0 to 100 with 85 by default.
local function instrument_of(session)
  local route = session:route_by_name(track_name)
  check(not route:isnil(), "the session has the track " .. track_name)
  local processor = route:the_instrument()
  check(not processor:isnil(), "the track has an instrument")
  local insert = processor:to_insert()
  check(not insert:isnil(), "the instrument is a plug-in insert")
  local plugin = insert:plugin(0)
  check(plugin:name() == plugin_name, "the instrument is " .. plugin_name .. ", not " .. plugin:name())
  check(plugin:maker() == vendor, "the instrument's vendor is " .. vendor .. ", not " .. plugin:maker())
  check(plugin:parameter_count() == 1, "one parameter, not " .. plugin:parameter_count())
  local _, refs = plugin:get_parameter_descriptor(0, ARDOUR.ParameterDescriptor())
  local d = refs[2]
  check(d.label == "Volume" and d.lower == 0 and d.upper == 100 and d.normal == 85,
    string.format("parameter 0 is Volume from 0 to 100, default 85, not %s from %s to %s, default %s",
      d.label, d.lower, d.upper, d.normal))
  return route, processor
end

-- The level as the plug-in's normalized value.
local function level_of(processor)
  local plain = ARDOUR.LuaAPI.get_processor_param(processor, 0)
  return plain / 100
end

local function near(value, expected) return math.abs(value - expected) < 1e-6 end

local function create()
  local session = create_session(session_dir, session_name, rate)
  check(session ~= nil, "a new session in " .. session_dir)
  say("session created")

  local midi = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
  local stereo = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
  local tracks = session:new_midi_track(midi, stereo, true, ARDOUR.PluginInfo(), nil, nil, 1,
    track_name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  check(tracks:size() == 1, "a new MIDI track")
  -- The engine still sets up the new track's ports; changing the track's
  -- processors before that races with it.
  settle()

  local instrument = ARDOUR.LuaAPI.new_plugin(session, plugin_name, ARDOUR.PluginType.VST3, "")
  check(not instrument:isnil(), "Ardour instantiates " .. plugin_name)
  check(tracks:front():add_processor_by_index(instrument, 0, nil, true) == 0,
    "the plug-in is inserted on the track")
  settle()
  local route, processor = instrument_of(session)
  say("%s inserted on %s, level %.6f", plugin_name, track_name, level_of(processor))

  check(ARDOUR.LuaAPI.set_processor_param(processor, 0, level * 100), "parameter 0 takes " .. level)
  -- A change made outside the process thread reaches the plug-in in the
  -- next cycle.
  settle()
  local set = level_of(processor)
  check(near(set, level), "parameter 0 reads back " .. level .. ", not " .. set)
  say("level set to %.6f", set)

  -- While the transport rolls, the track's meter sees the instrument's notes
  -- on its event output (the MIDI channels come first) and its audio.
  local meter = route:peak_meter()
  local streams = meter:input_streams()
  check(streams:n_midi() == 1 and streams:n_audio() == 2, "the track meters one MIDI and two audio streams")
  local midi_peak, audio_peak = 0, -math.huge
  local function take_peaks()
    midi_peak = math.max(midi_peak, meter:meter_level(0, ARDOUR.MeterType.MeterPeak))
    for channel = 1, 2 do
      audio_peak = math.max(audio_peak, meter:meter_level(channel, ARDOUR.MeterType.MeterPeak))
    end
  end
  session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  wait_until(function() return session:transport_rolling() end, 10, "the transport rolls")
  wait_until(function()
    take_peaks()
    return session:transport_sample() >= roll_seconds * rate
  end, 30, "the transport reaches " .. roll_seconds .. " s")
  session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  wait_until(function() return not session:transport_rolling() end, 10, "the transport stops")
  say("rolled to sample %d, note peak %.3f, audio peak %.1f dBFS", session:transport_sample(),
    midi_peak, audio_peak)
  check(midi_peak > 0, "notes on the instrument's event output while rolling")
  check(audio_peak > -40, "audio above -40 dBFS while rolling, not " .. audio_peak)
  local rolled = level_of(processor)
  check(near(rolled, level), "the level after rolling is " .. level .. ", not " .. rolled)

  check(session:save_state("", false, false, false, false, false) == 0, "the session is saved")
  say("saved")
end

local function reopen()
  local session = load_session(session_dir, session_name)
  check(session ~= nil, "the saved session opens")
  settle()
  local _, processor = instrument_of(session)
  local restored = level_of(processor)
  check(near(restored, level), "the reopened level is " .. level .. ", not " .. restored)
  say("reopened, level %.6f", restored)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
check(backend ~= nil, "the Dummy backend is available")
if phase == "create" then create() else reopen() end
-- Closing the session while Lua still holds its routes or plug-ins leaves
-- Ardour waiting for them: drop every reference first.
collectgarbage()
collectgarbage()
close_session()
say("closed")
say("%s passed", phase)
